/*
 * Runs single batch lines. RunCommand first takes IF, FOR and CALL from the line as typed, and
 * these hand their inner command back to it; other lines are expanded and go to an inner command,
 * a drive change, a nested batch, a program file or the host's shell. The host's shell gets the
 * line as typed, the other routes the expanded one. Results are shared through batchRun: the exit
 * code, the echo switch, and jump and restart requests, which are only recorded here and stop a
 * running FOR. EchoedLine, IsPlaceLine and IsRestartLine judge a line without running it.
 */
#include "batch/batch_commands.h"

#include "batch/batch_output.h"
#include "batch/batch_run.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "hosts/host_console.h"
#include "hosts/host_programs.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace
{

// What the host's shell ends with when it found no such command, or one it cannot execute.
constexpr int hostCommandNotFound = 127;
constexpr int hostCommandNotExecutable = 126;
// Bounds both the words of a FOR set and the names found for one wildcard word. The arrays have
// one element more because they are filled from index 1.
constexpr int maxForWords = 64;

// Only text is put in upper case, so tail must be given in upper case. The length test guards the
// subtraction behind it.
bool EndsWith(const Text& text, std::string_view tail)
{
    const Text upper = UpperBatchText(text);
    return upper.View().size() >= tail.size() && upper.View().substr(upper.View().size() - tail.size()) == tail;
}

// Searches from the end and stops at the first separator, so a dot in a directory name does not
// count: "A.B\TOOL" has no extension, "TOOL.COM" has one.
bool HasExtension(const Text& name)
{
    for (int i = name.Length(); i >= 1; --i) {
        if (name.At(i) == '.')
            return true;
        if (name.At(i) == '\\' || name.At(i) == ':')
            return false;
    }
    return false;
}

bool HasWildcard(const Text& name)
{
    for (int i = 1; i <= name.Length(); ++i)
        if (name.At(i) == '*' || name.At(i) == '?')
            return true;
    return false;
}

// Judges the shape only: "1:" passes too, and ChangeDrive then reports it as an invalid drive.
bool IsDriveChange(const Text& command)
{
    const Text whole = Trimmed(command);
    return whole.Length() == 2 && whole.At(2) == ':';
}

// A program that ran sets ERRORLEVEL; one that could not be started leaves it.
void NoteExitCode(int exitCode)
{
    // Keeps the low byte, so ERRORLEVEL stays within 0 to 255: 256 becomes 0 and -1 becomes 255.
    batchRun.errorLevel = exitCode & 0xFF;
}

// After a drive or directory change the host process stands where DOS does, so
// that programs and command lines start in the directory the batch chose.
void FollowCurrentDirectory()
{
    // The DOS side has already changed by now; a failure is reported but does not undo that.
    if (EnterCurrentHostDirectory() != dosOk)
        ReportLineFailure("cannot enter the host directory of", GetDirectory(0));
}

// The file word names, as given and then with each program extension, as DOS looks.
bool FindProgramFile(const Text& word, Text& dosName, std::string& hostPath)
{
    // Without this test an empty word would go on to be looked up as ".COM", ".EXE" and ".BAT".
    if (word.IsEmpty())
        return false;
    constexpr const char* extensions[] = {"", ".COM", ".EXE", ".BAT"};
    Text names[4];
    int count = 0;
    for (const char* extension : extensions) {
        if (extension[0] != '\0' && HasExtension(word))
            break;
        names[count++] = word + Text(extension);
    }
    // The answer is an index into names, negative when none of them exists. "TOOL" offers four
    // names, "TOOL.EXE" only itself.
    const int found = FindFirstRegularHostFile(names, count, hostPath);
    if (found < 0)
        return false;
    dosName = names[found];
    return true;
}

// The program word of an expanded line: its first word, without quotes.
Text ProgramWord(const Text& expanded, int& restFrom)
{
    // restFrom is set to the place in expanded where the arguments begin, which the caller needs
    // to slice them off.
    const Text first = FirstWord(expanded, restFrom);
    Text words[2];
    int count = 0;
    SplitArguments(first, words, 1, count);
    return count >= 1 ? words[1] : Text();
}

void RunNestedBatch(const Text& dosName, const Text& calledAs, const Text& arguments)
{
    // Stops a batch that keeps calling itself. Only this call is given up; the calling batch goes
    // on.
    if (batchRun.callDepth >= maxCallDepth) {
        ReportLineFailure("batches nested too deeply, not run:", calledAs);
        return;
    }
    // The nested batch gets parameters of its own, so a SHIFT in it leaves the caller's alone.
    BatchParameters parameters = MakeBatchParameters(calledAs, arguments);
    if (!RunBatch(dosName, parameters))
        ReportLineFailure("cannot read the batch file", dosName);
}

void RunProgramFile(const std::string& hostPath, const Text& calledAs, const Text& arguments)
{
    Text words[maxProgramArguments + 1];
    int count = 0;
    SplitArguments(arguments, words, maxProgramArguments, count);
    const LaunchResult result = RunHostProgram(hostPath.c_str(), words, count);
    if (!result.started)
        ReportLineFailure("cannot run", calledAs, HostErrorText(result.hostError));
    else
        NoteExitCode(result.exitCode);
}

// Both "not found" codes leave ERRORLEVEL as it was, like a program that could not be started.
void RunHostLine(const Text& command)
{
    const Text whole = Trimmed(command);
    const LaunchResult result = RunHostCommandLine(whole);
    if (!result.started)
        ReportLineFailure("cannot run the command line", whole, HostErrorText(result.hostError));
    // The host's shell has said why itself; any other code is the command's own business.
    else if (result.exitCode == hostCommandNotFound || result.exitCode == hostCommandNotExecutable)
        PauseAfterFailure();
    else
        NoteExitCode(result.exitCode);
}

// ---- Inner commands ----

void RunEcho(const Text& command, int verbEnd)
{
    // "ECHO." prints what follows the dot, an empty line when nothing does.
    if (verbEnd < command.Length() && command.At(verbEnd + 1) == '.') {
        // verbEnd is the place of the verb's last letter. In "ECHO.Hi" it is 4, the dot is at 5
        // and the text starts at 6.
        WriteOutLine(command.Slice(verbEnd + 2, command.Length()));
        return;
    }
    const Text text = command.Slice(verbEnd + 2, command.Length());   // one delimiter dropped
    // Trimmed for the comparison only; a message is written from text and keeps its further
    // leading blanks.
    const Text word = UpperBatchText(Trimmed(text));
    if (word == "OFF")
        batchRun.echoOn = false;
    else if (word == "ON")
        batchRun.echoOn = true;
    else if (word.IsEmpty())
        WriteOutLine(batchRun.echoOn ? "ECHO is on." : "ECHO is off.");
    else
        WriteOutLine(text);
}

void RunChangeDirectory(const Text& command, int verbEnd)
{
    // Starts right behind the verb, with no delimiter dropped, so that the backslash of "CD\MENUS"
    // stays part of the path.
    const Text path = Trimmed(command.Slice(verbEnd + 1, command.Length()));
    if (path.IsEmpty()) {
        WriteOutLine(GetDirectory(0));
        return;
    }
    // "CD X:" only tells where drive X stands.
    if (path.Length() == 2 && path.At(2) == ':') {
        // GetDirectory counts drives from 1 for A:, as 0 means the current one; C: gives 3.
        const int drive = UpperByte(path.At(1)) - 'A' + 1;
        if (drive < 1 || drive > 26 || !IsDriveMapped(static_cast<char>(path.At(1))))
            ReportLineFailure("invalid drive", path);
        else
            WriteOutLine(GetDirectory(drive));
        return;
    }
    if (DosChangeDirectory(path) != dosOk) {
        ReportLineFailure("invalid directory", path);
        return;
    }
    FollowCurrentDirectory();
}

void ChangeDrive(std::uint8_t letter)
{
    const std::uint8_t upper = UpperByte(letter);
    if (upper < 'A' || upper > 'Z' || !IsDriveMapped(static_cast<char>(upper))) {
        ReportLineFailure("invalid drive", Text::Of(static_cast<char>(letter)) + ':');
        return;
    }
    // This call counts from 0 for A:, unlike GetDirectory: C: is 2 here and 3 there.
    DosSetDrive(upper - 'A');
    FollowCurrentDirectory();
}

// "SET NAME=value", "SET NAME" and "SET" alone; anything else ("set -e; make")
// is the host shell's set.
bool IsDosSet(const Text& arguments)
{
    const SetLine set = ParseSetArguments(arguments);
    if (set.listAll || set.hasValue)
        return true;
    for (int i = 1; i <= set.name.Length(); ++i)
        if (IsBlank(set.name.At(i)) || set.name.At(i) == ';' || set.name.At(i) == '-')
            return false;
    return true;
}

void RunSet(const Text& arguments)
{
    const SetLine set = ParseSetArguments(arguments);
    if (set.listAll) {
        for (int i = 0; const char* entry = HostVariableEntry(i); ++i)
            WriteHostTextLine(entry);
        return;
    }
    if (!set.hasValue) {
        const char* value = HostVariable(set.name);
        if (value == nullptr)
            ReportLineFailure("Environment variable not defined:", set.name);
        else
            WriteHostTextLine(std::string(set.name.View()) + "=" + value);
        return;
    }
    // "SET NAME=" passes a null pointer instead of an empty text, and a failure is then passed
    // over; only a value that could not be set is reported.
    if (!SetHostVariable(set.name, set.value.IsEmpty() ? nullptr : &set.value) && !set.value.IsEmpty())
        ReportLineFailure("cannot set the variable", set.name);
}

void RunIf(const Text& command, BatchParameters& parameters)
{
    IfLine line;
    Text fault;
    // The line is split before anything is expanded, so blanks or "==" inside a parameter's value
    // cannot move the borders between its parts. The command part stays unexpanded, as RunCommand
    // expands it.
    if (!ParseIfLine(command, line, fault)) {
        // Not DOS's IF: the host shell's own "if ...; then ...; fi", as typed.
        RunHostLine(command);
        return;
    }
    const Text left = ExpandBatchText(line.left, parameters);
    bool holds = false;
    if (line.condition == Condition::exists) {
        DirRecord record;
        // The search takes wildcards, so "IF EXIST *.MNU" holds as soon as one file matches.
        // Attribute 0 asks for ordinary files, not directories.
        holds = DosFindFirst(left, 0, record) == dosOk;
    } else if (line.condition == Condition::errorLevel) {
        int level = 0;
        for (int i = 1; i <= left.Length(); ++i) {
            // The size is tested before each further digit, which keeps level from overflowing.
            // "256" is accepted as a number, while "25600" is a syntax error at its fourth digit.
            if (left.At(i) < '0' || left.At(i) > '9' || level > 255) {
                ReportLineFailure("Syntax error");
                return;
            }
            level = level * 10 + (left.At(i) - '0');
        }
        // Holds for the given level and everything above it: with ERRORLEVEL at 3, levels 0 to 3
        // hold and 4 does not. An empty level does not hold.
        holds = !left.IsEmpty() && batchRun.errorLevel >= level;
    } else
        holds = left == ExpandBatchText(line.right, parameters);
    if (holds != line.negated)
        RunCommand(line.command, parameters);
}

// False once a GOTO, a restart or the end of the batch is pending. RunFor asks before each round,
// so that no further command runs after such a request.
bool BatchGoesOn()
{
    return !batchRun.jumpPending && !batchRun.terminated && !batchRun.restartRequested;
}

void RunFor(const Text& command, BatchParameters& parameters)
{
    ForLine line;
    Text fault;
    if (!ParseForLine(command, line, fault)) {
        // Not DOS's FOR (the host shell's "for x in ...; do ...; done"): as typed.
        if (fault == forNestedFault)
            ReportLineFailure(fault.View());
        else
            RunHostLine(command);
        return;
    }
    Text words[maxForWords + 1];
    int count = 0;
    // Expanded before it is split, so a parameter that holds several words gives several rounds.
    SplitForSet(ExpandBatchText(line.set, parameters), words, maxForWords, count);
    for (int w = 1; w <= count && BatchGoesOn(); ++w) {
        if (!HasWildcard(words[w])) {
            // The inner command is still unexpanded here and is expanded anew in each round, so it
            // sees what earlier rounds changed.
            RunCommand(SubstituteForVariable(line.command, line.variable, words[w]), parameters);
            continue;
        }
        // The names found keep the path the word gave them.
        int pathEnd = 0;
        // Ends at the last separator: for "C:\MENUS\*.MNU" pathEnd is 9 and path is "C:\MENUS\".
        // Without a separator it stays 0 and path is empty.
        for (int i = 1; i <= words[w].Length(); ++i)
            if (words[w].At(i) == '\\' || words[w].At(i) == ':')
                pathEnd = i;
        const Text path = words[w].Slice(1, pathEnd);
        // The names first, then the commands: a command may change the directory.
        Text names[maxForWords + 1];
        int found = 0;
        DirRecord record;
        // A wildcard without a match gives no round at all, and names beyond maxForWords are
        // dropped.
        for (int code = DosFindFirst(words[w], 0, record); code == dosOk && found < maxForWords;
             code = DosFindNext(record))
            names[++found] = path + DirName(record);
        for (int n = 1; n <= found && BatchGoesOn(); ++n)
            RunCommand(SubstituteForVariable(line.command, line.variable, names[n]), parameters);
    }
}

// A line that names a file (expanded), else one for the host's shell (as typed).
void RunFileOrHostLine(const Text& command, const Text& expanded)
{
    int restFrom = 0;
    const Text word = ProgramWord(expanded, restFrom);
    const Text arguments = expanded.Slice(restFrom, expanded.Length());
    Text dosName;
    std::string hostPath;
    if (FindProgramFile(word, dosName, hostPath)) {
        // Asks the name that was found, not the word typed, so "START" found as START.BAT runs as
        // a nested batch.
        if (EndsWith(dosName, ".BAT"))
            RunNestedBatch(dosName, word, arguments);
        else
            RunProgramFile(hostPath, word, arguments);
        return;
    }
    // A missing batch is reported here, as the host's shell could do nothing with the name.
    if (EndsWith(word, ".BAT")) {
        ReportLineFailure("batch file not found:", word);
        return;
    }
    RunHostLine(command);
}

}   // namespace

bool IsRestartLine(const Text& command)
{
    int verbEnd = 0;
    return InnerVerb(command, verbEnd) == "QBK";
}

// Looks at the line as typed, so a verb that only a parameter would supply is not seen.
bool IsPlaceLine(const Text& command)
{
    int verbEnd = 0;
    const Text verb = InnerVerb(command, verbEnd);
    return verb == "CD" || verb == "CHDIR" || IsDriveChange(command);
}

// Shows a line much as it will run: expanded for inner verbs, drive changes and words that name a
// file, else as typed. The file lookup is the one RunFileOrHostLine uses, so a change to the
// routes there needs a matching one here.
Text EchoedLine(const Text& command, const BatchParameters& parameters)
{
    int verbEnd = 0;
    const Text expanded = ExpandBatchText(command, parameters);
    if (!InnerVerb(command, verbEnd).IsEmpty() || !InnerVerb(expanded, verbEnd).IsEmpty() || IsDriveChange(expanded))
        return expanded;
    int restFrom = 0;
    Text dosName;
    std::string hostPath;
    return FindProgramFile(ProgramWord(expanded, restFrom), dosName, hostPath) ? expanded : Trimmed(command);
}

// parameters is the running batch's own set, passed by reference because SHIFT changes it for the
// lines that follow.
void RunCommand(const Text& command, BatchParameters& parameters)
{
    int verbEnd = 0;
    const Text typedVerb = InnerVerb(command, verbEnd);
    // Their command parts are lines of their own, expanded (or not) as such.
    if (typedVerb == "IF") {
        RunIf(command, parameters);
        return;
    }
    if (typedVerb == "FOR") {
        RunFor(command, parameters);
        return;
    }
    if (typedVerb == "CALL") {
        // A called batch comes back; anything else runs as if CALL were not there.
        const Text rest = Trimmed(command.Slice(verbEnd + 1, command.Length()));
        // The rest is passed on unexpanded and takes the whole route again; CALL alone does
        // nothing.
        if (!rest.IsEmpty())
            RunCommand(rest, parameters);
        return;
    }

    const Text expanded = ExpandBatchText(command, parameters);
    // Looked up a second time because expansion can supply the verb, as in a line that starts with
    // "%1". verbEnd now counts in expanded, no longer in command.
    const Text verb = InnerVerb(expanded, verbEnd);
    const Text rest = Trimmed(expanded.Slice(verbEnd + 1, expanded.Length()));
    if (verb == "REM")
        return;
    if (verb == "ECHO")
        RunEcho(expanded, verbEnd);
    else if (verb == "CD" || verb == "CHDIR")
        RunChangeDirectory(expanded, verbEnd);
    else if (verb == "PAUSE")
        Pause();
    else if (verb == "CLS")
        ClearHostTerminal();
    else if (verb == "SET" && IsDosSet(expanded.Slice(verbEnd + 2, expanded.Length())))
        RunSet(expanded.Slice(verbEnd + 2, expanded.Length()));
    else if (verb == "SET")
        RunHostLine(command);
    else if (verb == "SHIFT") {
        // Lets shifted reach at most one more than count: with two parameters it stops at 3.
        if (parameters.shifted <= parameters.count)
            ++parameters.shifted;
    } else if (verb == "GOTO") {
        // Only notes the request; the jump itself is not made here, and a FOR around this line
        // ends first.
        batchRun.jumpPending = true;
        batchRun.jumpLabel = LabelName(rest);
    } else if (verb == "QBK") {
        int restFrom = 0;
        batchRun.restartRequested = true;
        batchRun.restartMenu = FirstWord(rest, restFrom);
    } else if (IsDriveChange(expanded))
        ChangeDrive(Trimmed(expanded).At(1));
    else
        RunFileOrHostLine(command, expanded);
}
