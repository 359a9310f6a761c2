// What a full-screen program needs of the terminal it was started in, and the
// sequences that undo everything the terminal host turns on. The starter keeps
// the terminal's modes from before the menu shell ran and puts them back when
// the shell could not (ended by a signal nobody can catch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Exit code of a program refused for the terminal it was started in.
constexpr int unusableTerminalExitCode = 2;

// CAN first ends any sequence a full output queue cut in half; then the ASCII
// character set (a narrow locale may have left the line-drawing set in force),
// colours, cursor shape and visibility, mouse reports in reverse order, a
// cleared page, and the normal screen with the user's text back. A
// terminal without an alternate screen (the Linux console) keeps what was drawn,
// and the last picture is not always the program's last page: the page is
// cleared, so what follows starts on a clean screen at the top.
inline constexpr char giveBackBytes[] = "\x18\x1b(B\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
                                        "\x1b[H\x1b[2J\x1b[?1049l";
// The Linux console has a cursor-size sequence of its own and would print the
// "q" of the common one.
inline constexpr char giveBackLinuxBytes[] =
    "\x18\x1b(B\x1b[0m\x1b[?0c\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
    "\x1b[H\x1b[2J\x1b[?1049l";
// Puts back the terminal's setting for Alt as an ESC prefix as it was before
// the host set it; only sent where it was set.
inline constexpr char altPrefixBackBytes[] = "\x1b[?1036r";
// Undoes the progressive keyboard protocol's disambiguation; it belongs to the
// alternate screen, so it goes out before that screen is left.
inline constexpr char keyboardProtocolOffBytes[] = "\x1b[<u";

// Writes all of bytes to the terminal fd, again where a signal cut a write
// short; stops where the terminal has gone. Async-signal-safe.
void WriteToTerminal(int fd, const char* bytes, std::size_t count);

// Null when term (TERM, may be null) names a terminal a full-screen program can
// draw on; otherwise the reason, for the one line of a refusal. Unset, empty and
// "dumb" are refused, and so is a terminal whose terminfo entry has no cursor
// addressing; a terminal without an entry here is given the benefit of the doubt.
const char* UnusableTerminalReason(const char* term);

// The terminal multiplexer a program runs in, if any: the nearest one among the
// processes it descends from (their command names, nearest first), as the
// innermost one is the terminal it talks to.
enum class Multiplexer : std::uint8_t
{
    none,
    gnuScreen,
    tmux
};
Multiplexer NearestMultiplexer(const char* const ancestorNames[], int count);
// The same for this process, from /proc; where the ancestors cannot be read (a
// session over ssh, say), STY without TMUX says GNU screen.
Multiplexer CurrentMultiplexer();

// Whether to ask the terminal for mouse reports: QBK_MOUSE (setting, may be
// null) "on" or "off" in any case decides; otherwise yes, except inside GNU
// screen, which holds a lone Escape back while reports are on until the next
// key comes, so that Escape would never act.
bool WantsMouseReports(const char* setting, Multiplexer multiplexer);

// For main(), before anything touches the terminal: true when TERM will do;
// otherwise one line "programName: reason" on standard error and false (exit
// with unusableTerminalExitCode).
bool CheckTerminalType(const char* programName);

// Keeps the terminal's modes as they are now (the user's), when the starter has
// the terminal; the shell is about to take it over.
void SaveTerminalModes();

// When the terminal's modes are no longer the saved ones (the shell could not
// give it back), puts them back and sends what ends the alternate screen, the
// mouse reports, the hidden cursor and the keyboard protocol; only when the
// starter has the terminal.
void GiveTerminalBackAfterShell();

// ---- The terminal's answers, once per run of the starter ----
// The shell asks the terminal whether it speaks the progressive keyboard
// protocol (with a device attributes request behind), and the answer comes in
// the terminal's own time. An answer that came after the shell ended would be
// typed into the program a batch starts, or into the user's shell. So the
// starter gives the shell a pipe to report on, takes an answer still on its
// way off the terminal itself before anything else runs, and tells every later
// start of the shell what the terminal said, so the question is asked once.

// The shell's environment, set by the starter for the shell alone.
inline constexpr char keyboardAnswerVariable[] = "QBK_KEYBOARD";   // "protocol" or "plain": known, not to be asked
inline constexpr char answerReportVariable[] = "QBK_ANSWER_FD";    // the pipe's end the shell reports into

// What the shell writes into that pipe as it learns; the last byte counts.
inline constexpr char answerAsked = 'q';            // asked; the answer is still on its way
inline constexpr char answerAskedFlagsSeen = 'k';   // asked; the protocol's flags came, the sentinel's answer not yet
inline constexpr char answerProtocol = 'p';         // answered: the terminal speaks the protocol
inline constexpr char answerPlain = 'n';            // answered: it does not

enum class KeyboardKnowledge : std::uint8_t
{
    unknown,
    protocol,
    plain
};

// The starter's side of one start of the shell.
struct AnswerReport
{
    int readEnd = -1;
    int writeEnd = -1;
};

// Before a start of the shell: the pipe, and the variables that tell the
// shell what is known and where to report. Without a pipe the shell asks as
// if alone.
void OpenAnswerReport(AnswerReport& report, KeyboardKnowledge known);

// After the shell ended: the variables are gone again (a batch's programs never
// see them), and when the shell left an answer on its way it is read off the
// terminal here, up to answerTakeMs, whatever else comes with it dropped. The
// terminal's modes are the saved ones afterwards, unless shellGaveBack is false
// (a shell killed outright): then they are as the shell left them, for
// GiveTerminalBackAfterShell. Returns what is known now.
constexpr int answerTakeMs = 3000;
KeyboardKnowledge CloseAnswerReport(AnswerReport& report, KeyboardKnowledge known, bool shellGaveBack);

// Reads the terminal fd until its device attributes answer has come, up to
// waitMs; an answer begun by then is read to its end while its bytes keep
// coming at the terminal's pace (at most answerByteGapMs apart), else dropped
// whole. Only the answers' own bytes are taken: the keys typed before them come
// back in kept, in order, with everything that had come behind the answer; when
// no key came before it, nothing behind it is read. What the terminal said.
constexpr int answerByteGapMs = 500;
KeyboardKnowledge TakeAnswerFromTerminal(int fd, int waitMs, std::string& kept);

// Puts bytes back into the terminal's input as if typed again now, under its
// modes of now; false where the system does not allow it (then they are lost).
bool PutBackTyped(int fd, const std::string& bytes);
