// The reading of one batch line, apart from running it: the % expansion, the
// splitting into arguments, and the shapes of the commands the interpreter
// knows (IF, FOR, SET, GOTO, the label). Nothing here touches the host but the
// lookup of a variable's value.
#pragma once

#include "machine/text.h"

constexpr int maxBatchArguments = 64;   // what a line of 255 characters can hold, and more

// %0 is the batch's name as it was called, then its arguments; SHIFT moves the
// window, so that %n is values[shifted + n]. Missing ones are empty.
struct BatchParameters
{
    Text values[maxBatchArguments + 1];
    int count = 0;     // values[0..count] are set
    int shifted = 0;   // SHIFTs so far
};

// values[0] = name, values[1..] = arguments split as a program's are.
BatchParameters MakeBatchParameters(const Text& name, const Text& arguments);
const Text& BatchParameter(const BatchParameters& parameters, int digit);

bool IsBlank(std::uint8_t c);
std::uint8_t UpperByte(std::uint8_t c);
Text UpperBatchText(const Text& text);
Text TrimmedLeading(const Text& text);
Text Trimmed(const Text& text);

// %0 to %9 become the parameters, %% one %, %NAME% the variable's value (empty
// when there is none; the name taken in upper case). A % that starts neither,
// or a %NAME% whose name would hold a blank, stays as it is, so that a line
// like "+%A %d %B" keeps its signs.
Text ExpandBatchText(const Text& text, const BatchParameters& parameters);

// Splits text at blanks into arguments[1..count]; a double-quoted part belongs
// to the argument it stands in, without its quotes, blanks and all ("" is an
// empty argument). Arguments beyond capacity are dropped.
void SplitArguments(const Text& text, Text arguments[], int capacity, int& count);

// The first word of text, up to a blank, and where the rest begins (1-based);
// a quoted part does not end the word.
Text FirstWord(const Text& text, int& restFrom);

// The inner command a line starts with, as DOS knows it: the letters up to a
// delimiter (blank ; , =), or the verbs that take their argument right after
// them ("ECHO.", "CD\"). Empty when the line starts with no inner command.
Text InnerVerb(const Text& line, int& verbEnd);

// ---- The commands with a shape of their own ----

enum class Condition : std::uint8_t
{
    exists,       // IF EXIST name
    errorLevel,   // IF ERRORLEVEL n
    equal,        // IF a==b
};

struct IfLine
{
    bool negated = false;
    Condition condition = Condition::equal;
    Text left;      // the name, the number, or the first string, as typed
    Text right;     // the second string, as typed
    Text command;   // the rest of the line, as typed
};

// line: the whole line from IF on, as typed. False with a message for the
// user when it is not an IF DOS would run ("Syntax error").
bool ParseIfLine(const Text& line, IfLine& parsed, Text& fault);

struct ForLine
{
    Text variable;   // as it stands in the line: %%V (or %V)
    Text set;        // what the parentheses hold, as typed
    Text command;    // after DO, as typed
};
constexpr char forNestedFault[] = "FOR cannot be nested";
bool ParseForLine(const Text& line, ForLine& parsed, Text& fault);

// The words of a FOR set, split at blanks, commas, semicolons and equal signs.
void SplitForSet(const Text& set, Text words[], int capacity, int& count);

// command with every occurrence of variable (its letter in any case) replaced by value.
Text SubstituteForVariable(const Text& command, const Text& variable, const Text& value);

// "SET NAME=value": name in upper case as DOS keeps it; hasValue false for
// "SET NAME" without an equal sign.
struct SetLine
{
    bool listAll = false;
    Text name;
    bool hasValue = false;
    Text value;
};
SetLine ParseSetArguments(const Text& arguments);

// The label a ":label" line defines, or a GOTO names: up to the first
// delimiter, in upper case, a leading colon dropped.
Text LabelName(const Text& text);
