#include "starter/batch_runner.h"

#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "hosts/host_console.h"
#include "hosts/host_programs.h"
#include "hosts/terminal_guard.h"
#include "machine/cp437.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

StarterState starter;

void ResetStarter()
{
    starter = StarterState{};
}

namespace
{

constexpr int readChunk = 256;
constexpr std::uint8_t endOfFileMark = 0x1A;   // a DOS text file may end with Ctrl-Z
constexpr int shellNotStarted = 127;
// What the host's shell ends with when it found no such command, or one it cannot execute.
constexpr int hostCommandNotFound = 127;
constexpr int hostCommandNotExecutable = 126;
constexpr char pausePrompt[] = "Press any key to continue . . .";

// ---- Output ----

void WriteHost(int handle, std::string_view bytes)
{
    WriteHostBytes(handle, bytes);
}

// Batch text is code page 437; the terminal reads UTF-8. Every byte goes out as
// the glyph the screen shows for it, the control range too, so no text of a
// menu can drive the user's terminal.
void WriteDos(int handle, std::string_view bytes)
{
    char converted[readChunk * 3];
    int used = 0;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (used + 3 > static_cast<int>(sizeof converted)) {
            WriteHost(handle, std::string_view(converted, used));
            used = 0;
        }
        if (byte >= 0x20 && byte < 0x7F)
            converted[used++] = c;
        else
            used += Cp437ToUtf8(byte, converted + used);
    }
    WriteHost(handle, std::string_view(converted, used));
}

void WriteOutLine(const Text& text)
{
    WriteDos(1, text.View());
    WriteHost(1, "\n");
}

// The one message a line that cannot be run gets, on standard error: what went
// wrong, the DOS text it concerns, and the host's reason (host text, UTF-8 already).
void ReportFailure(std::string_view what, const Text& subject = Text(), std::string_view reason = {})
{
    WriteHost(2, "qbk: ");
    WriteHost(2, what);
    if (!subject.IsEmpty()) {
        WriteHost(2, " ");
        WriteDos(2, subject.View());
    }
    if (!reason.empty()) {
        WriteHost(2, ": ");
        WriteHost(2, reason);
    }
    WriteHost(2, "\n");
}

// PAUSE: without a terminal to read a key from, the batch goes straight on.
void Pause()
{
    WriteHost(1, pausePrompt);
    WaitForHostKey();
    WriteHost(1, "\n");
}

// After a line that could not run, the shell's screen would come back over the
// message at once: the user gets to read it first. Nobody reads it without a terminal.
void PauseAfterFailure()
{
    if (HasKeyboardTerminal())
        Pause();
}

// The message of a batch line that cannot be run, and the pause after it.
void ReportLineFailure(std::string_view what, const Text& subject = Text(), std::string_view reason = {})
{
    ReportFailure(what, subject, reason);
    PauseAfterFailure();
}

// ---- Small text helpers ----

bool IsBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t';
}

// Where DOS ends an inner command's name.
bool IsDelimiter(std::uint8_t c)
{
    return IsBlank(c) || c == ';' || c == ',' || c == '=';
}

std::uint8_t Upper(std::uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

Text Upper(const Text& text)
{
    Text result = text;
    for (int i = 1; i <= result.Length(); ++i)
        result.SetAt(i, static_cast<char>(Upper(result.At(i))));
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
    while (last >= first && IsBlank(text.At(last)))
        --last;
    return text.Slice(first, last);
}

// The blank-separated words of text, into words[1..count].
void SplitWords(const Text& text, Text words[], int capacity, int& count)
{
    count = 0;
    int i = 1;
    while (i <= text.Length()) {
        while (i <= text.Length() && IsBlank(text.At(i)))
            ++i;
        if (i > text.Length())
            break;
        Text word;
        while (i <= text.Length() && !IsBlank(text.At(i)))
            word.Append(static_cast<char>(text.At(i++)));
        if (count < capacity)
            words[++count] = word;
    }
}

bool EndsWith(const Text& text, std::string_view tail)
{
    const Text upper = Upper(text);
    return upper.View().size() >= tail.size() && upper.View().substr(upper.View().size() - tail.size()) == tail;
}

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

// %0 to %9 become the parameters, %% a single %; any other % stays as it is.
Text WithParameters(const Text& line, const BatchParameters& parameters)
{
    Text result;
    for (int i = 1; i <= line.Length(); ++i) {
        const std::uint8_t c = line.At(i);
        if (c == '%' && i < line.Length()) {
            const std::uint8_t next = line.At(i + 1);
            if (next >= '0' && next <= '9') {
                result.Append(parameters.values[next - '0']);
                ++i;
                continue;
            }
            if (next == '%') {
                result.Append('%');
                ++i;
                continue;
            }
        }
        result.Append(static_cast<char>(c));
    }
    return result;
}

// ---- The host follows DOS ----

// After a drive or directory change the host process stands where DOS does, so
// that programs and command lines start in the directory the batch chose.
void FollowCurrentDirectory()
{
    if (EnterCurrentHostDirectory() != dosOk)
        ReportLineFailure("cannot enter the host directory of", GetDirectory(0));
}

// ---- Reading the batch ----

// name with the drive and directory it has in the current state of DOS.
Text FullDosPath(const Text& name)
{
    int drive = 0;
    int from = 1;
    if (name.Length() >= 2 && name.At(2) == ':') {
        drive = Upper(name.At(1)) - 'A' + 1;
        from = 3;
    }
    const Text path = name.Slice(from, name.Length());
    if (drive < 0 || drive > 26)
        return name;
    if (path.Length() >= 1 && path.At(1) == '\\')
        return GetDirectory(drive).Slice(1, 2) + path;
    Text directory = GetDirectory(drive);
    if (directory.At(directory.Length()) != '\\')
        directory.Append('\\');
    return directory + path;
}

// Reads the line that starts at byte position of the batch, opening and closing
// the file for it, so that nothing stays open while a program runs. CR LF ends a
// line, and so does LF alone; a line longer than a Text keeps its start.
int ReadBatchLine(const Text& dosName, std::int32_t& position, Text& line, bool& atEnd)
{
    line = Text();
    atEnd = false;
    int handle = 0;
    int code = DosOpen(dosName, 0, handle);
    if (code != dosOk)
        return code;
    std::int32_t reached = 0;
    code = DosSeek(handle, position, seekFromStart, reached);
    bool anyByte = false;
    bool ended = false;
    while (code == dosOk && !ended) {
        char buffer[readChunk];
        int done = 0;
        code = DosRead(handle, buffer, readChunk, done);
        if (code != dosOk || done == 0)
            break;
        for (int i = 0; i < done && !ended; ++i) {
            const auto c = static_cast<std::uint8_t>(buffer[i]);
            if (c == endOfFileMark) {
                ended = true;
                position = INT32_MAX;   // nothing after the mark belongs to the file
                break;
            }
            anyByte = true;
            ++position;
            if (c == '\n')
                ended = true;
            else
                line.Append(static_cast<char>(c));
        }
    }
    DosClose(handle);
    if (line.Length() >= 1 && line.At(line.Length()) == '\r')
        line.Truncate(line.Length() - 1);
    atEnd = !anyByte;
    return code;
}

// ---- Finding what a line names ----

// The file word names, as given and then with each program extension, as DOS looks.
bool FindProgramFile(const Text& word, Text& dosName, std::string& hostPath)
{
    constexpr const char* extensions[] = {"", ".COM", ".EXE", ".BAT"};
    for (const char* extension : extensions) {
        if (extension[0] != '\0' && HasExtension(word))
            break;
        dosName = word + Text(extension);
        if (FindRegularHostFile(dosName, hostPath))
            return true;
    }
    return false;
}

void RunNestedBatch(const Text& dosName, const Text& calledAs, const Text& arguments)
{
    if (starter.callDepth >= maxCallDepth) {
        ReportLineFailure("batches nested too deeply, not run:", calledAs);
        return;
    }
    BatchParameters parameters;
    parameters.values[0] = calledAs;
    Text words[maxBatchParameters];
    int count = 0;
    SplitWords(arguments, words, maxBatchParameters - 1, count);
    for (int i = 1; i <= count; ++i)
        parameters.values[i] = words[i];
    if (!RunBatch(dosName, parameters))
        ReportLineFailure("cannot read the batch file", dosName);
}

void RunProgramFile(const std::string& hostPath, const Text& calledAs, const Text& arguments)
{
    Text words[maxProgramArguments + 1];
    int count = 0;
    SplitWords(arguments, words, maxProgramArguments, count);
    const LaunchResult result = RunHostProgram(hostPath.c_str(), words, count);
    if (!result.started)
        ReportLineFailure("cannot run", calledAs, HostErrorText(result.hostError));
}

// ---- Inner commands ----

void RunEcho(const Text& command, int verbEnd)
{
    // "ECHO." prints what follows the dot, an empty line when nothing does.
    if (verbEnd < command.Length() && command.At(verbEnd + 1) == '.') {
        WriteOutLine(command.Slice(verbEnd + 2, command.Length()));
        return;
    }
    const Text text = command.Slice(verbEnd + 2, command.Length());   // one delimiter dropped
    const Text word = Upper(Trimmed(text));
    if (word == "OFF")
        starter.echoOn = false;
    else if (word == "ON")
        starter.echoOn = true;
    else if (word.IsEmpty())
        WriteOutLine(starter.echoOn ? "ECHO is on" : "ECHO is off");
    else
        WriteOutLine(text);
}

void RunChangeDirectory(const Text& command, int verbEnd)
{
    const Text path = Trimmed(command.Slice(verbEnd + 1, command.Length()));
    if (path.IsEmpty()) {
        WriteOutLine(GetDirectory(0));
        return;
    }
    // "CD X:" only tells where drive X stands.
    if (path.Length() == 2 && path.At(2) == ':') {
        const int drive = Upper(path.At(1)) - 'A' + 1;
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
    const std::uint8_t upper = Upper(letter);
    if (upper < 'A' || upper > 'Z' || !IsDriveMapped(static_cast<char>(upper))) {
        ReportLineFailure("invalid drive", Text::Of(static_cast<char>(letter)) + ':');
        return;
    }
    DosSetDrive(upper - 'A');
    FollowCurrentDirectory();
}

// A line whose @ and echo are dealt with: the inner commands first, then a
// file in the current directory, else the host's shell.
void RunCommand(const Text& command)
{
    int verbEnd = 0;
    while (verbEnd < command.Length() && Upper(command.At(verbEnd + 1)) >= 'A' && Upper(command.At(verbEnd + 1)) <= 'Z')
        ++verbEnd;
    const Text verb = Upper(command.Slice(1, verbEnd));
    const std::uint8_t next = verbEnd < command.Length() ? command.At(verbEnd + 1) : 0;
    const bool plainEnd = next == 0 || IsDelimiter(next);
    const Text rest = Trimmed(command.Slice(verbEnd + 1, command.Length()));

    if (verb == "REM" && plainEnd)
        return;
    if (verb == "ECHO" && (plainEnd || next == '.')) {
        RunEcho(command, verbEnd);
        return;
    }
    if ((verb == "CD" || verb == "CHDIR") && (plainEnd || next == '\\' || next == '.')) {
        RunChangeDirectory(command, verbEnd);
        return;
    }
    if (verb == "PAUSE" && plainEnd) {
        Pause();
        return;
    }
    if (verb == "CLS" && plainEnd) {
        ClearHostTerminal();
        return;
    }
    if (verb == "CALL" && plainEnd) {
        // A called batch comes back; anything else runs as if CALL were not there.
        if (!rest.IsEmpty())
            RunCommand(rest);
        return;
    }
    if (verb == "QBK" && plainEnd) {
        Text words[2];
        int count = 0;
        SplitWords(rest, words, 1, count);
        starter.restartRequested = true;
        starter.restartMenu = count >= 1 ? words[1] : Text();
        return;
    }
    const Text whole = Trimmed(command);
    if (whole.Length() == 2 && whole.At(2) == ':') {
        ChangeDrive(whole.At(1));
        return;
    }

    int wordEnd = 0;
    while (wordEnd < whole.Length() && !IsBlank(whole.At(wordEnd + 1)))
        ++wordEnd;
    const Text word = whole.Slice(1, wordEnd);
    const Text arguments = whole.Slice(wordEnd + 1, whole.Length());
    Text dosName;
    std::string hostPath;
    if (FindProgramFile(word, dosName, hostPath)) {
        if (EndsWith(dosName, ".BAT"))
            RunNestedBatch(dosName, word, arguments);
        else
            RunProgramFile(hostPath, word, arguments);
        return;
    }
    const LaunchResult result = RunHostCommandLine(whole);
    if (!result.started)
        ReportLineFailure("cannot run the command line", whole, HostErrorText(result.hostError));
    // The host's shell has said why itself; any other code is the command's own business.
    else if (result.exitCode == hostCommandNotFound || result.exitCode == hostCommandNotExecutable)
        PauseAfterFailure();
}

}   // namespace

// ---- Batches ----

void RunBatchLine(const Text& line, const BatchParameters& parameters)
{
    // Trailing blanks stay: "ECHO Loading " with an empty description prints them.
    Text command = TrimmedLeading(WithParameters(line, parameters));
    bool quiet = false;
    if (command.Length() >= 1 && command.At(1) == '@') {
        quiet = true;
        command = TrimmedLeading(command.Slice(2, command.Length()));
    }
    // Empty lines and labels do nothing and are not shown.
    if (Trimmed(command).IsEmpty() || command.At(1) == ':')
        return;
    if (starter.echoOn && !quiet)
        WriteOutLine(GetDirectory(0) + '>' + command);
    RunCommand(command);
}

bool RunBatch(const Text& dosName, const BatchParameters& parameters)
{
    // The batch stays the same file while its lines change the current directory.
    const Text batchPath = FullDosPath(dosName);
    std::int32_t position = 0;
    bool firstLine = true;
    ++starter.callDepth;
    for (;;) {
        Text line;
        bool atEnd = false;
        const int code = ReadBatchLine(batchPath, position, line, atEnd);
        if (code != dosOk) {
            if (firstLine) {
                --starter.callDepth;
                return false;
            }
            // The batch went away under a program it ran; what is left cannot run.
            ReportLineFailure("the batch file is gone:", dosName);
            break;
        }
        firstLine = false;
        if (atEnd)
            break;
        RunBatchLine(line, parameters);
        if (starter.restartRequested)
            break;
    }
    --starter.callDepth;
    return true;
}

// ---- The starter's run ----

namespace
{

constexpr int oldBatchStaysExitCode = 2;

// Removes every host file the batch's name stands for here, read-only or in
// another case; false, with one message, when one stays.
bool RemoveOldBatch()
{
    // Each pass removes one file, so a directory holds only so many spellings.
    for (int pass = 0; pass < 64; ++pass) {
        int hostError = 0;
        const int code = RemoveHostFile("RN.BAT", hostError);
        if (code == dosFileNotFound)
            return true;
        if (code != dosOk) {
            ReportFailure("cannot remove the old RN.BAT in", GetDirectory(0),
                          hostError != 0 ? std::string(HostErrorText(hostError)) : "DOS error " + std::to_string(code));
            return false;
        }
    }
    ReportFailure("cannot remove the old RN.BAT in", GetDirectory(0), "it keeps coming back");
    return false;
}

}   // namespace

int RunStarter(const Text& firstMenu)
{
    // A mapping the shell would read otherwise than the starter is refused outright.
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        WriteHost(2, DriveMappingRefusal("qbk", badEntry));
        return badDriveMappingExitCode;
    }
    LoadDriveMapping();
    // The shell and every program a batch starts see the same drives.
    ExportDriveMapping();
    FollowCurrentDirectory();

    char shellProgram[4096] = {};
    if (!FindShellProgram(shellProgram, sizeof shellProgram)) {
        ReportFailure("cannot find the menu shell program");
        return shellNotStarted;
    }

    Text menu = firstMenu;
    KeyboardKnowledge keyboard = KeyboardKnowledge::unknown;
    for (;;) {
        // Only a batch this run of the shell wrote may run: the shell does not report a
        // good-bye batch it failed to write, and an older batch would start it again.
        if (!RemoveOldBatch())
            return oldBatchStaysExitCode;
        Text arguments[2];
        // Started as "qbk", the shell names itself so in what it tells the user.
        arguments[0] = "qbk";
        arguments[1] = menu;
        SaveTerminalModes();
        AnswerReport report;
        OpenAnswerReport(report, keyboard);
        const LaunchResult shell = RunHostProgram(shellProgram, arguments, menu.IsEmpty() ? 0 : 1);
        // Before anything else reads the terminal: no answer to the shell's question reaches a batch.
        keyboard = CloseAnswerReport(report, keyboard, shell.started && shell.endSignal == 0);
        if (!shell.started) {
            ReportFailure(std::string("cannot start ") + shellProgram, Text(), HostErrorText(shell.hostError));
            return shellNotStarted;
        }
        // A shell that failed left no batch of this run; an older one must not run again.
        // One that a signal ended (a crash, a kill) could not say why itself.
        if (shell.endSignal != 0) {
            // A shell killed outright left the terminal raw, on its alternate screen.
            GiveTerminalBackAfterShell();
            ReportFailure("the menu shell was ended by signal " + std::to_string(shell.endSignal), Text(),
                          HostSignalText(shell.endSignal));
        }
        if (shell.exitCode != 0)
            return shell.exitCode;

        starter.echoOn = true;
        starter.restartRequested = false;
        starter.callDepth = 0;
        // The batch starts where the shell left it, beside the menus: the names
        // it runs resolve by the aliases kept there, as the shell resolved them.
        UseAliasTableHere();
        BatchParameters parameters;
        parameters.values[0] = "RN";
        if (!RunBatch("RN.BAT", parameters)) {
            ReportFailure("no RN.BAT to run in", GetDirectory(0));
            return 0;
        }
        if (!starter.restartRequested)
            return 0;
        menu = starter.restartMenu;
    }
}
