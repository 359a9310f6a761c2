/*
 * Reads one batch line as text: expands its % signs, cuts it into words, and takes IF, FOR, SET
 * and label lines apart into structs, without running anything. Positions are 1-based and Slice
 * takes both ends inclusive, so an end just before the start stands for nothing. ParseIfLine and
 * ParseForLine walk the line with one position that NextToken moves on, and RestFrom takes what is
 * left as the command. The only thing fetched from outside the text is a host variable's value,
 * during expansion.
 */
#include "batch/batch_line.h"

#include "hosts/host_programs.h"

#include <cstring>

bool IsBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t';
}

// Where DOS ends an inner command's name and the words of a FOR set.
static bool IsDelimiter(std::uint8_t c)
{
    return IsBlank(c) || c == ';' || c == ',' || c == '=';
}

std::uint8_t UpperByte(std::uint8_t c)
{
    // Only a to z change; bytes from 80h, accented letters among them, pass through as they are.
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

Text UpperBatchText(const Text& text)
{
    Text result = text;
    for (int i = 1; i <= result.Length(); ++i)
        result.SetAt(i, static_cast<char>(UpperByte(result.At(i))));
    return result;
}

Text TrimmedLeading(const Text& text)
{
    int first = 1;
    while (first <= text.Length() && IsBlank(text.At(first)))
        ++first;
    return text.Slice(first, text.Length());
}

Text Trimmed(const Text& text)
{
    int first = 1;
    int last = text.Length();
    while (first <= last && IsBlank(text.At(first)))
        ++first;
    // The bound at first stops this loop on a text of blanks only, where first has already passed
    // last.
    while (last >= first && IsBlank(text.At(last)))
        --last;
    return text.Slice(first, last);
}

BatchParameters MakeBatchParameters(const Text& name, const Text& arguments)
{
    BatchParameters parameters;
    parameters.values[0] = name;
    // SplitArguments stores from index 1 on, which leaves values[0] to the name and uses the one
    // extra element of the array.
    SplitArguments(arguments, parameters.values, maxBatchArguments, parameters.count);
    return parameters;
}

const Text& BatchParameter(const BatchParameters& parameters, int digit)
{
    // The result is a reference, so the empty text has to outlive the call.
    static const Text none;
    // After one SHIFT %1 reads values[2], and %0 moves too: it gives values[1], the first
    // argument.
    const int index = parameters.shifted + digit;
    return index <= parameters.count ? parameters.values[index] : none;
}

// ---- Expansion ----

// The value of %NAME%: DOS keeps its names in upper case; a host variable in
// another case is found as written.
static Text VariableValue(const Text& name)
{
    // An upper-case variable that exists but is empty still wins, because only a null pointer
    // leads to the second lookup.
    const char* value = HostVariable(UpperBatchText(name));
    if (value == nullptr)
        value = HostVariable(name);
    return value != nullptr ? Text(value) : Text();
}

// Works in one pass and never rescans what it puts in, so a % inside a parameter or a variable's
// value stays plain text. The order of the tests counts: a digit is taken before a name, so %1X%
// is parameter 1 followed by X%.
Text ExpandBatchText(const Text& text, const BatchParameters& parameters)
{
    Text result;
    for (int i = 1; i <= text.Length(); ++i) {
        const std::uint8_t c = text.At(i);
        if (c != '%' || i == text.Length()) {
            result.Append(static_cast<char>(c));
            continue;
        }
        const std::uint8_t next = text.At(i + 1);
        if (next >= '0' && next <= '9') {
            result.Append(BatchParameter(parameters, next - '0'));
            ++i;
            continue;
        }
        if (next == '%') {
            result.Append('%');
            ++i;
            continue;
        }
        // For %PATH% at i = 1, close stops at 6 and the name is bytes 2 to 5; i then moves to 6,
        // so the closing sign is not read as a new opening one.
        int close = i + 1;
        while (close <= text.Length() && text.At(close) != '%' && !IsBlank(text.At(close)))
            ++close;
        if (close <= text.Length() && text.At(close) == '%') {
            result.Append(VariableValue(text.Slice(i + 1, close - 1)));
            i = close;
            continue;
        }
        // No closing sign came before a blank or the end. Only the % is written and the scan goes
        // on with the very next byte, so a later % is still judged by itself.
        result.Append('%');
    }
    return result;
}

// ---- Words ----

void SplitArguments(const Text& text, Text arguments[], int capacity, int& count)
{
    count = 0;
    int i = 1;
    while (i <= text.Length()) {
        while (i <= text.Length() && IsBlank(text.At(i)))
            ++i;
        if (i > text.Length())
            break;
        // Quotes switch blank handling on and off inside a word: a" b"c becomes the one word a bc.
        // An unclosed quote takes everything up to the end of the text.
        Text word;
        bool quoted = false;
        while (i <= text.Length() && (quoted || !IsBlank(text.At(i)))) {
            if (text.At(i) == '"')
                quoted = !quoted;
            else
                word.Append(static_cast<char>(text.At(i)));
            ++i;
        }
        // A word beyond capacity is scanned but not stored. The highest index written is capacity
        // itself, so the array needs capacity + 1 elements.
        if (count < capacity)
            arguments[++count] = word;
    }
}

// Keeps the quotes in the word, unlike SplitArguments, because IF compares its strings as typed.
// restFrom is the blank behind the word, or Length() + 1 when the word ends the text.
Text FirstWord(const Text& text, int& restFrom)
{
    int i = 1;
    while (i <= text.Length() && IsBlank(text.At(i)))
        ++i;
    const int from = i;
    bool quoted = false;
    while (i <= text.Length() && (quoted || !IsBlank(text.At(i)))) {
        if (text.At(i) == '"')
            quoted = !quoted;
        ++i;
    }
    restFrom = i;
    return text.Slice(from, i - 1);
}

// Takes the whole run of letters before judging it, so FORMAT is never mistaken for FOR. CD\GAMES
// gives CD with verbEnd 2, while COPY2 gives an empty text, since a digit is no delimiter. verbEnd
// holds the count of letters even when the result is empty. The line must come without blanks in
// front.
Text InnerVerb(const Text& line, int& verbEnd)
{
    verbEnd = 0;
    while (verbEnd < line.Length() && UpperByte(line.At(verbEnd + 1)) >= 'A' && UpperByte(line.At(verbEnd + 1)) <= 'Z')
        ++verbEnd;
    const Text verb = UpperBatchText(line.Slice(1, verbEnd));
    const std::uint8_t next = verbEnd < line.Length() ? line.At(verbEnd + 1) : 0;
    if (next == 0 || IsDelimiter(next))
        return verb;
    if ((verb == "ECHO" && next == '.') || ((verb == "CD" || verb == "CHDIR") && (next == '\\' || next == '.')))
        return verb;
    return Text();
}

// The next blank-separated token of line from position on, quotes keeping
// blanks inside it; position moves past it.
static Text NextToken(const Text& line, int& position)
{
    Text rest = line.Slice(position, line.Length());
    int restFrom = 0;
    const Text token = FirstWord(rest, restFrom);
    // restFrom counts from position, hence the minus one: from position 3 in "IF NOT" it is 5, and
    // position becomes 7, one past the end. From there on the tokens are empty and position stays
    // put.
    position += restFrom - 1;
    return token;
}

static Text RestFrom(const Text& line, int position)
{
    return TrimmedLeading(line.Slice(position, line.Length()));
}

// ---- IF ----

bool ParseIfLine(const Text& line, IfLine& parsed, Text& fault)
{
    parsed = IfLine{};
    // Set first so that each early return already carries the message; only a full parse clears it
    // at the end. After a false, parsed may be partly filled.
    fault = "Syntax error";
    int position = 1;
    NextToken(line, position);   // IF
    Text token = NextToken(line, position);
    if (UpperBatchText(token) == "NOT") {
        parsed.negated = true;
        token = NextToken(line, position);
    }
    const Text upper = UpperBatchText(token);
    if (upper == "EXIST" || upper == "ERRORLEVEL") {
        parsed.condition = upper == "EXIST" ? Condition::exists : Condition::errorLevel;
        parsed.left = NextToken(line, position);
        if (parsed.left.IsEmpty())
            return false;
    } else {
        // a==b, with blanks allowed around the signs: "a == b", "a== b".
        parsed.condition = Condition::equal;
        Text both = token;
        // Finds the first == outside quotes, or 0 when there is none. The loop stops one byte
        // short of the end because it looks at i + 1.
        const auto signsAt = [](const Text& text) {
            bool quoted = false;
            for (int i = 1; i < text.Length(); ++i) {
                if (text.At(i) == '"')
                    quoted = !quoted;
                else if (!quoted && text.At(i) == '=' && text.At(i + 1) == '=')
                    return i;
            }
            return 0;
        };
        int at = signsAt(both);
        // Tokens are joined without their blanks until the signs turn up. For "a == b" the first
        // token is a, the next makes it a== with the signs at 2, so left is a and right is still
        // empty.
        while (at == 0 && position <= line.Length()) {
            const Text more = NextToken(line, position);
            if (more.IsEmpty())
                break;
            both = both + more;
            at = signsAt(both);
        }
        if (at == 0)
            return false;
        parsed.left = both.Slice(1, at - 1);
        parsed.right = both.Slice(at + 2, both.Length());
        // The signs ended their token, so the second string is the next one, the b of "a == b".
        if (parsed.right.IsEmpty())
            parsed.right = NextToken(line, position);
    }
    parsed.command = RestFrom(line, position);
    if (parsed.command.IsEmpty())
        return false;
    fault = Text();
    return true;
}

// ---- FOR ----

bool ParseForLine(const Text& line, ForLine& parsed, Text& fault)
{
    parsed = ForLine{};
    fault = "Syntax error";
    int position = 1;
    NextToken(line, position);   // FOR
    parsed.variable = NextToken(line, position);
    const Text& v = parsed.variable;
    // Both spellings are taken, %%V with three bytes and %V with two; the name is always a single
    // byte.
    const bool doubled = v.Length() == 3 && v.At(1) == '%' && v.At(2) == '%';
    const bool single = v.Length() == 2 && v.At(1) == '%';
    if (!doubled && !single)
        return false;
    const std::uint8_t letter = v.At(v.Length());
    if (letter == '%' || IsBlank(letter))
        return false;
    if (UpperBatchText(NextToken(line, position)) != "IN")
        return false;
    while (position <= line.Length() && IsBlank(line.At(position)))
        ++position;
    if (position > line.Length() || line.At(position) != '(')
        return false;
    // The set ends at the first closing parenthesis, quoted or not. DO may follow it directly, but
    // IN needs a blank before the opening one, or its token would not be just IN.
    int close = position + 1;
    while (close <= line.Length() && line.At(close) != ')')
        ++close;
    if (close > line.Length())
        return false;
    parsed.set = line.Slice(position + 1, close - 1);
    position = close + 1;
    if (UpperBatchText(NextToken(line, position)) != "DO")
        return false;
    parsed.command = RestFrom(line, position);
    if (parsed.command.IsEmpty())
        return false;
    int verbEnd = 0;
    // Only a FOR that starts the command is caught here; it replaces the general message with its
    // own.
    if (InnerVerb(parsed.command, verbEnd) == "FOR") {
        fault = forNestedFault;
        return false;
    }
    fault = Text();
    return true;
}

void SplitForSet(const Text& set, Text words[], int capacity, int& count)
{
    // Runs of delimiters count as one, so "A,,B;C" gives A, B and C and never an empty word.
    // Quotes have no meaning here.
    count = 0;
    int i = 1;
    while (i <= set.Length()) {
        while (i <= set.Length() && IsDelimiter(set.At(i)))
            ++i;
        if (i > set.Length())
            break;
        Text word;
        while (i <= set.Length() && !IsDelimiter(set.At(i)))
            word.Append(static_cast<char>(set.At(i++)));
        if (count < capacity)
            words[++count] = word;
    }
}

// Replaces from left to right and steps over each match, so a value that itself holds the variable
// is not replaced again.
Text SubstituteForVariable(const Text& command, const Text& variable, const Text& value)
{
    Text result;
    const int n = variable.Length();
    for (int i = 1; i <= command.Length();) {
        bool matches = i + n - 1 <= command.Length();
        for (int k = 0; matches && k < n; ++k) {
            const std::uint8_t a = command.At(i + k);
            const std::uint8_t b = variable.At(k + 1);
            // Only the last byte, the letter, is compared without regard to case; the % signs
            // before it must match exactly.
            matches = k == n - 1 ? UpperByte(a) == UpperByte(b) : a == b;
        }
        if (matches) {
            result.Append(value);
            i += n;
        } else
            result.Append(static_cast<char>(command.At(i++)));
    }
    return result;
}

// ---- SET ----

SetLine ParseSetArguments(const Text& arguments)
{
    SetLine parsed;
    const Text text = TrimmedLeading(arguments);
    if (Trimmed(text).IsEmpty()) {
        parsed.listAll = true;
        return parsed;
    }
    // The first equal sign divides the line, so A=1=2 gives the name A and the value 1=2.
    int equals = 0;
    for (int i = 1; i <= text.Length() && equals == 0; ++i)
        if (text.At(i) == '=')
            equals = i;
    if (equals == 0) {
        parsed.name = UpperBatchText(Trimmed(text));
        return parsed;
    }
    // Blanks before the equal sign stay part of the name, and those after it part of the value.
    // "A=" leaves an empty value with hasValue true, which differs from a plain "A".
    parsed.name = UpperBatchText(text.Slice(1, equals - 1));
    parsed.hasValue = true;
    parsed.value = text.Slice(equals + 1, text.Length());
    return parsed;
}

// ":start here" and "start" both give START, so a label line and a GOTO can be compared directly.
Text LabelName(const Text& text)
{
    Text rest = TrimmedLeading(text);
    if (rest.Length() >= 1 && rest.At(1) == ':')
        rest = TrimmedLeading(rest.Slice(2, rest.Length()));
    int end = 0;
    while (end < rest.Length() && !IsDelimiter(rest.At(end + 1)))
        ++end;
    return UpperBatchText(rest.Slice(1, end));
}
