// What a full-screen program needs of the terminal it was started in, and the
// sequences that undo everything the terminal host turns on. The starter keeps
// the terminal's modes from before the menu shell ran and puts them back when
// the shell could not (ended by a signal nobody can catch).
#pragma once

#include <cstddef>
#include <cstdint>

// Exit code of a program refused for the terminal it was started in.
constexpr int unusableTerminalExitCode = 2;

// CAN first ends any sequence a full output queue cut in half; then the ASCII
// character set (a narrow locale may have left the line-drawing set in force),
// colours, cursor shape and visibility, mouse reports in reverse order, the Alt
// setting, a cleared page, and the normal screen with the user's text back. A
// terminal without an alternate screen (the Linux console) keeps what was drawn,
// and the last picture is not always the program's last page: the page is
// cleared, so what follows starts on a clean screen at the top.
inline constexpr char giveBackBytes[] =
    "\x18\x1b(B\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1036r"
    "\x1b[H\x1b[2J\x1b[?1049l";
// The Linux console has a cursor-size sequence of its own and would print the
// "q" of the common one.
inline constexpr char giveBackLinuxBytes[] =
    "\x18\x1b(B\x1b[0m\x1b[?0c\x1b[?25h\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1036r"
    "\x1b[H\x1b[2J\x1b[?1049l";
// Undoes the progressive keyboard protocol's disambiguation; it belongs to the
// alternate screen, so it goes out before that screen is left.
inline constexpr char keyboardProtocolOffBytes[] = "\x1b[<u";

// Null when term (TERM, may be null) names a terminal a full-screen program can
// draw on; otherwise the reason, for the one line of a refusal. Unset, empty and
// "dumb" are refused, and so is a terminal whose terminfo entry has no cursor
// addressing; a terminal without an entry here is given the benefit of the doubt.
const char* UnusableTerminalReason(const char* term);

// The terminal multiplexer a program runs in, if any: the nearest one among the
// processes it descends from (their command names, nearest first), as the
// innermost one is the terminal it talks to.
enum class Multiplexer : std::uint8_t { none, gnuScreen, tmux };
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
