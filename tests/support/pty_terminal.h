// A program running in a pseudo-terminal, with its screen read back through an
// independent terminal emulator (libvterm), for end-to-end tests.
//
// Typical use:
//     PtyTerminal terminal;
//     ASSERT_TRUE(terminal.Start(ProgramPath("qbkshell"), {"MAIN"}, {.colorTerm = "truecolor"}));
//     ASSERT_TRUE(terminal.WaitForText("Quintelbrookery"));
//     terminal.Write(TerminalKey("Down"));            // or any bytes a terminal would send
//     terminal.Click(3, 5);
//     ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Cell(3, 5).character == U'»'; }));
//     terminal.Write("q");
//     ASSERT_TRUE(terminal.WaitExit());
//     EXPECT_EQ(terminal.ExitCode(), 0);
//
// Every wait reads the program's output while it waits, so a program that writes a
// lot never blocks on a full pseudo-terminal. Waits end at their timeout (or when
// the program has gone and its output is read), so no test hangs. The timeouts are
// generous on purpose: on a loaded machine a sanitized program can take seconds for
// a picture, and a wait that holds returns as soon as it holds.
//
// A wait looks at the screen only between reads, so it can miss a picture the
// program replaces by itself: a launched program that prints and ends before the
// shell comes back, text that scrolls away. Wait for a state that holds until the
// test moves on (the program waits for a line), or read Output(), which keeps
// everything. A picture is drawn from the top and may arrive in pieces: judge the
// parts of one picture in one wait, or wait for its lowest part first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

struct TerminalRgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const TerminalRgb&, const TerminalRgb&) = default;
};

// Hex form "#AA5500", for readable test failures.
std::string RgbText(const TerminalRgb& rgb);

struct TerminalCell
{
    char32_t character = U' ';   // an empty cell reads as a space
    TerminalRgb foreground;      // as the emulator shows it (palette resolved)
    TerminalRgb background;
    int foregroundIndex = -1;   // palette index when an indexed colour was asked for, else -1
    int backgroundIndex = -1;
    bool defaultForeground = false;   // the terminal's own default colour, none was set
    bool defaultBackground = false;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

enum class TerminalCursorShape : std::uint8_t
{
    block,
    underline,
    bar
};
enum class TerminalMouseMode : std::uint8_t
{
    none,
    click,
    drag,
    move
};

// How long a wait gives a program before the test fails.
constexpr int patientWaitMs = 30000;

struct PtyOptions
{
    int columns = 80;
    int rows = 25;
    std::string term = "xterm-256color";    // TERM for the program
    std::string colorTerm;                  // COLORTERM; empty: unset
    std::vector<std::string> environment;   // more "NAME=value" entries; "NAME" alone unsets
    std::string workingDirectory;           // empty: the test's own
    // Runs the program as a shell runs a job: in its own process group, in the
    // foreground, under a parent that stays in the session. Without it the program
    // is a session leader whose stop signals (SIGTSTP) the kernel ignores.
    bool jobControl = false;
    // With jobControl: the stand-in shell takes the terminal back when the job stops,
    // as an interactive shell does; a SIGCONT then continues the job in the background.
    bool shellTakesTerminalOnStop = false;
    // The emulator offers the alternate screen; the Linux console has none, so what
    // a program leaves on the screen stays there when it ends.
    bool alternateScreen = true;
    // The emulator reads UTF-8; false: 8-bit bytes, as a terminal in a Latin-1 locale.
    bool utf8 = true;
    // The terminal speaks the progressive keyboard protocol: it answers the
    // protocol's query (CSI ? u) with its flags before it answers what follows.
    bool keyboardProtocol = false;
    // The emulator's answers to queries are kept back until ReleaseAnswers, as a
    // slow terminal's (or one far away) would arrive late.
    bool holdAnswers = false;
    // The terminal's answer to device attributes (CSI c), as a real terminal
    // gives it; empty: the emulator's own.
    std::string attributesAnswer;
};

// The terminal modes (termios) a new pseudo-terminal starts with.
termios FreshTerminalModes();

// The path of a program the build puts in the build directory.
std::string ProgramPath(const char* name);

// The bytes xterm sends for a key: "Up", "Down", "Left", "Right", "Home", "End",
// "PgUp", "PgDn", "Ins", "Del", "F1".."F12", "S-F1".."S-F10" (Shift), "Enter",
// "Esc", "Tab", "S-Tab", "Backspace", "Alt-x" (any letter), "Ctrl-x" (any letter).
// An unknown name fails the calling test and gives "".
std::string TerminalKey(std::string_view name);

class PtyTerminal
{
public:
    PtyTerminal();
    ~PtyTerminal();   // kills the program if it still runs
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Starts program with arguments in a new pseudo-terminal of the options' size.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const PtyOptions& options = {});

    // Only the emulator, without a program: Feed gives it what a program would
    // write, for tests of what a renderer sends. Start calls it itself.
    void StartEmulator(int newColumns = 80, int newRows = 25, bool alternateScreen = true, bool utf8 = true);
    void Feed(std::string_view bytes);

    // Bytes typed into the terminal, exactly as given.
    void Write(std::string_view bytes);
    // With holdAnswers: sends the answers kept back so far, and holds no more.
    void ReleaseAnswers();
    // Bytes typed into the terminal that no program has read yet; -1 when the
    // program's side of the terminal cannot be looked at.
    int UnreadInput() const;
    // SGR mouse reports at a 1-based cell: a move with no button held, and a
    // click (press and release) of button 0 left, 1 middle, 2 right.
    void MoveMouse(int column, int row);
    void Click(int column, int row, int button = 0);

    // Reads whatever output arrives within timeoutMs (at least once) into the emulator.
    void Pump(int timeoutMs);

    // Pumps until condition holds; false at the timeout, or when the program has
    // ended and the condition still does not hold on its last screen.
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = patientWaitMs);
    bool WaitForText(std::string_view utf8, int timeoutMs = patientWaitMs);   // anywhere on screen

    // ---- The screen as the emulator shows it ----

    int Columns() const { return columns; }
    int Rows() const { return rows; }
    TerminalCell Cell(int column, int row) const;   // 1-based
    std::string RowText(int row) const;             // UTF-8, the full width
    std::string ScreenText() const;                 // every row, each ended by '\n'
    int CursorColumn() const;                       // 1-based
    int CursorRow() const;
    bool CursorVisible() const { return cursorVisible; }
    TerminalCursorShape CursorShape() const { return cursorShape; }
    bool AltScreen() const { return altScreen; }
    TerminalMouseMode MouseMode() const { return mouseMode; }
    int BellCount() const { return bellCount; }
    // The pen for the next text has no colour or attribute set.
    bool PenIsDefault() const;
    // The last DECSET (true) or DECRST (false) the program sent for a private mode
    // (CSI ? n h / l), read from the raw output; false when it never sent one.
    bool PrivateModeSet(int mode) const;
    // Every byte the program wrote to the terminal.
    const std::string& Output() const { return output; }
    // The terminal's local mode flags (termios c_lflag) as the program left them.
    unsigned LocalModeFlags() const;
    termios Modes() const;

    // ---- The program ----

    // Changes the terminal's size; the program gets SIGWINCH.
    void Resize(int newColumns, int newRows);
    void Signal(int signal);
    // Pumps until the program has ended; false at the timeout.
    bool WaitExit(int timeoutMs = patientWaitMs);
    bool Running() const { return pid > 0 && !ended; }
    // The program is stopped (SIGTSTP, SIGSTOP), as the kernel reports it.
    bool Stopped() const;
    // The terminal's foreground process group, as the kernel has it.
    int ForegroundGroup() const;
    int ExitCode() const { return exitCode; }               // -1 unless it exited normally
    int TermSignal() const { return termSignal; }           // 0 unless a signal ended it
    int Pid() const { return jobPid > 0 ? jobPid : pid; }   // the program itself

private:
    static int OnTermProp(int prop, void* value, void* user);
    static int OnBell(void* user);
    static void OnEmulatorOutput(const char* bytes, std::size_t length, void* user);
    void Reap(bool wait);
    void TrackPrivateModes();
    void TakeOutput(const char* bytes, std::size_t length);

    VTerm* vterm = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    int pid = -1;      // the child forkpty made
    int jobPid = -1;   // with jobControl: the program, a child of pid
    bool ended = false;
    bool outputClosed = false;
    int exitCode = -1;
    int termSignal = 0;
    int columns = 80;
    int rows = 25;
    bool cursorVisible = true;
    bool altScreen = false;
    TerminalCursorShape cursorShape = TerminalCursorShape::block;
    TerminalMouseMode mouseMode = TerminalMouseMode::none;
    int bellCount = 0;
    std::string output;
    std::size_t modesScanned = 0;   // how much of output TrackPrivateModes has seen
    std::vector<int> modesOn;
    bool answerKeyboardQuery = false;
    bool holdAnswers = false;
    std::string heldAnswers;
    std::string attributesAnswer;
};

// A program run with standard input, output and error on pipes, no terminal.
struct PipedRun
{
    bool finished = false;   // false: killed at the timeout
    int exitCode = -1;       // -1 unless it exited normally
    int termSignal = 0;
    std::string standardOutput;
    std::string standardError;
};
PipedRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            std::string_view standardInput = {}, int timeoutMs = patientWaitMs);
