// The reading of a batch line on its own: expansion, arguments, and the shapes
// of IF and FOR, without running anything.
#include "batch/batch_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Makes a std::string of a Text, so that EXPECT_EQ compares it with a plain literal by its
// characters and can print both when they differ.
std::string Str(const Text& text)
{
    return std::string(text.View());
}

TEST(BatchLineTest, ExpansionTakesParametersVariablesAndDoubledSigns)
{
    // Expansion reads the real environment of the process, so both names are set here and removed
    // after the loop. The second exists only in lower case, which shows that such a name is found
    // too.
    setenv("QBK_LINE_TEST", "value", 1);
    setenv("qbk_lower_only", "lower", 1);
    const BatchParameters parameters = MakeBatchParameters("NAME", "one \"two words\"");
    struct ExpandCase
    {
        const char* text;
        const char* expanded;
    };
    // Signs are taken from left to right. In the last row %QBK_LINE_TEST% gives value, %1 gives
    // one and the closing %% gives a single sign: valueone%. In %%1 the doubled sign is used up
    // first, so the 1 stays plain text.
    const ExpandCase cases[] = {
        {"%0 %1 %2 [%3]", "NAME one two words []"},
        {"100%% %%1", "100% %1"},
        {"[%qbk_line_test%] [%QBK_LINE_TEST%]", "[value] [value]"},   // names in any case
        {"[%qbk_lower_only%]", "[lower]"},                            // a host name in lower case
        {"[%NO_SUCH_NAME_HERE%]", "[]"},
        {"+%A %d %B %Y", "+%A %d %B %Y"},   // a name holds no blank: the signs stay
        {"ends with %", "ends with %"},
        {"%QBK_LINE_TEST%%1%%", "valueone%"},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Str(ExpandBatchText(c.text, parameters)), c.expanded);
    }
    unsetenv("QBK_LINE_TEST");
    unsetenv("qbk_lower_only");
}

TEST(BatchLineTest, ArgumentsSplitAtBlanksWithQuotedPartsWhole)
{
    struct SplitCase
    {
        const char* text;
        std::vector<std::string> arguments;
    };
    // Quotes group without splitting: a"b c"d is the one argument ab cd. A bare pair of quotes
    // still counts as an empty argument, while an empty text gives none.
    const SplitCase cases[] = {
        {"\"two words\" x;y a=b", {"two words", "x;y", "a=b"}},
        {"  a\tb  ", {"a", "b"}},
        {"a\"b c\"d \"\"", {"ab cd", ""}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Arguments are stored from index 1, so a limit of 7 needs eight elements.
        Text words[8];
        int count = 0;
        SplitArguments(c.text, words, 7, count);
        std::vector<std::string> got;
        for (int i = 1; i <= count; ++i)
            got.push_back(Str(words[i]));
        EXPECT_EQ(got, c.arguments);
    }
}

TEST(BatchLineTest, IfLinesAreReadIntoTheirParts)
{
    struct IfCase
    {
        const char* line;
        bool valid;
        bool negated;
        Condition condition;
        const char* left;
        const char* right;
        const char* command;
    };
    // Operands keep their quotes and an unexpanded %1, but lose the blanks around ==. The refused
    // rows lack a command, a file name and a comparison, in that order; their remaining columns
    // are never compared.
    const IfCase cases[] = {
        {"IF \"%1\"==\"\" GOTO END", true, false, Condition::equal, "\"%1\"", "\"\"", "GOTO END"},
        {"if not a == b echo x y", true, true, Condition::equal, "a", "b", "echo x y"},
        {"IF a== b echo", true, false, Condition::equal, "a", "b", "echo"},
        {"IF \"a b\"==\"a b\" echo same", true, false, Condition::equal, "\"a b\"", "\"a b\"", "echo same"},
        {"IF NOT EXIST *.TXT date +%Y", true, true, Condition::exists, "*.TXT", "", "date +%Y"},
        {"if errorlevel %1 goto x", true, false, Condition::errorLevel, "%1", "", "goto x"},
        {"IF a==a", false, false, Condition::equal, "", "", ""},
        {"IF EXIST", false, false, Condition::exists, "", "", ""},
        {"IF nothing echo", false, false, Condition::equal, "", "", ""},
    };
    for (const IfCase& c : cases) {
        SCOPED_TRACE(c.line);
        IfLine parsed;
        Text fault;
        // An assertion, not an expectation: after a wrong verdict the parts below would mean
        // nothing.
        ASSERT_EQ(ParseIfLine(c.line, parsed, fault), c.valid);
        if (!c.valid) {
            EXPECT_EQ(Str(fault), "Syntax error");
            continue;
        }
        EXPECT_EQ(parsed.negated, c.negated);
        EXPECT_EQ(parsed.condition, c.condition);
        EXPECT_EQ(Str(parsed.left), c.left);
        EXPECT_EQ(Str(parsed.right), c.right);
        EXPECT_EQ(Str(parsed.command), c.command);
    }
}

TEST(BatchLineTest, ForLinesAreReadAndTheirVariableReplaced)
{
    ForLine parsed;
    Text fault;
    // The set keeps its inner blanks until SplitForSet drops them, and *.TXT stays a pattern
    // there. The command says %%f where the variable is %%F, so the replacement has to ignore
    // case.
    ASSERT_TRUE(ParseForLine("for %%F in ( *.TXT,B ) do type %%f > %%F.bak", parsed, fault));
    EXPECT_EQ(Str(parsed.variable), "%%F");
    EXPECT_EQ(Str(parsed.set), " *.TXT,B ");
    EXPECT_EQ(Str(parsed.command), "type %%f > %%F.bak");
    EXPECT_EQ(Str(SubstituteForVariable(parsed.command, parsed.variable, "A.TXT")), "type A.TXT > A.TXT.bak");
    Text words[4];
    int count = 0;
    SplitForSet(parsed.set, words, 3, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Str(words[1]), "*.TXT");
    EXPECT_EQ(Str(words[2]), "B");

    struct BadCase
    {
        const char* line;
        const char* fault;
    };
    const BadCase bad[] = {
        {"FOR %%V IN (a) DO FOR %%W IN (b) DO ECHO", "FOR cannot be nested"},
        {"FOR V IN (a) DO ECHO", "Syntax error"},
        {"FOR %%V (a) DO ECHO", "Syntax error"},
        {"FOR %%V IN (a DO ECHO", "Syntax error"},
        {"FOR %%V IN (a) ECHO", "Syntax error"},
        {"FOR %%V IN (a) DO", "Syntax error"},
    };
    for (const BadCase& c : bad) {
        SCOPED_TRACE(c.line);
        // The same fault text serves every row, so each refusal must replace the message before
        // it: the second row fails if the nesting message stays.
        EXPECT_FALSE(ParseForLine(c.line, parsed, fault));
        EXPECT_EQ(Str(fault), c.fault);
    }
}

TEST(BatchLineTest, SetAndLabelsAreReadAsDosKeepsThem)
{
    // The blank before the name goes and the name becomes upper case, but the blank that ends the
    // value is part of it.
    SetLine set = ParseSetArguments(" path=C:\\BIN;D:\\ ");
    EXPECT_EQ(Str(set.name), "PATH");
    EXPECT_TRUE(set.hasValue);
    EXPECT_EQ(Str(set.value), "C:\\BIN;D:\\ ");
    set = ParseSetArguments("name");
    EXPECT_EQ(Str(set.name), "NAME");
    // Without an equals sign there is no value, which keeps a question about a name apart from SET
    // NAME=, which clears it.
    EXPECT_FALSE(set.hasValue);
    EXPECT_TRUE(ParseSetArguments("  ").listAll);

    // A label's name ends at the first blank or semicolon, so :l1;x is L1.
    EXPECT_EQ(Str(LabelName(":end of it")), "END");
    EXPECT_EQ(Str(LabelName(" :Loop2")), "LOOP2");
    EXPECT_EQ(Str(LabelName(":l1;x")), "L1");
    EXPECT_EQ(Str(LabelName("end")), "END");   // as GOTO names it
}

}   // namespace
