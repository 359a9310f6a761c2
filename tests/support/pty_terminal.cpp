/*
 * Runs a program on a pseudo-terminal whose other end is a libvterm emulator, so tests can type
 * keys and read the screen as a user would. Output travels from Pump through TakeOutput into the
 * emulator, and the emulator's answers go back by Write. Nothing runs in the background: the
 * screen, the tracked modes and the exit state advance only while a call pumps, which the waiting
 * functions do in a loop. Start or StartEmulator must come before the cursor and pen queries,
 * which use the emulator unchecked. RunWithoutTerminal is separate and connects a program to plain
 * pipes.
 */
#include "support/pty_terminal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

// The steady clock keeps deadlines right when the system time is set during a test.
static std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string RgbText(const TerminalRgb& rgb)
{
    // Exactly a hash, six hex digits and the closing zero: red 255, green 128, blue 0 gives
    // #FF8000.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    return text;
}

std::string ProgramPath(const char* name)
{
    return std::string(QBK_BUILD_DIR) + "/" + name;
}

// Each continuation byte carries six bits, the first byte the rest. U+2554 takes the three-byte
// branch and becomes E2 95 94.
static void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Applies "NAME=value" (set) or "NAME" (unset) in the child before exec.
static void ApplyEnvironmentEntry(const std::string& entry)
{
    // The split is at the first equals sign, so a value may contain more of them. "NAME=" sets an
    // empty value, which differs from unsetting the name.
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos)
        unsetenv(entry.c_str());
    else
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
}

// The pointers lead into the caller's strings, so program and arguments must stay alive and
// unchanged until execv has run. The closing null is how execv finds the end of the list.
static std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Looks for an exact, case-sensitive name in the table first, then for Alt or Ctrl with one
// letter. An unknown name fails the test and yields no bytes, so a misspelt key does not pass
// unnoticed.
std::string TerminalKey(std::string_view name)
{
    struct NamedSequence
    {
        const char* name;
        const char* bytes;
    };
    // These are xterm's sequences. The numbers of the function keys are not continuous (F5 is 15,
    // F6 is 17, F11 is 23), and a 2 after the semicolon stands for Shift.
    constexpr NamedSequence sequences[] = {
        {"Up", "\x1b[A"},       {"Down", "\x1b[B"},     {"Right", "\x1b[C"},    {"Left", "\x1b[D"},
        {"Home", "\x1b[H"},     {"End", "\x1b[F"},      {"PgUp", "\x1b[5~"},    {"PgDn", "\x1b[6~"},
        {"Ins", "\x1b[2~"},     {"Del", "\x1b[3~"},     {"F1", "\x1bOP"},       {"F2", "\x1bOQ"},
        {"F3", "\x1bOR"},       {"F4", "\x1bOS"},       {"F5", "\x1b[15~"},     {"F6", "\x1b[17~"},
        {"F7", "\x1b[18~"},     {"F8", "\x1b[19~"},     {"F9", "\x1b[20~"},     {"F10", "\x1b[21~"},
        {"F11", "\x1b[23~"},    {"F12", "\x1b[24~"},    {"S-F1", "\x1b[1;2P"},  {"S-F2", "\x1b[1;2Q"},
        {"S-F3", "\x1b[1;2R"},  {"S-F4", "\x1b[1;2S"},  {"S-F5", "\x1b[15;2~"}, {"S-F6", "\x1b[17;2~"},
        {"S-F7", "\x1b[18;2~"}, {"S-F8", "\x1b[19;2~"}, {"S-F9", "\x1b[20;2~"}, {"S-F10", "\x1b[21;2~"},
        {"Enter", "\r"},        {"Esc", "\x1b"},        {"Tab", "\t"},          {"S-Tab", "\x1b[Z"},
        {"Backspace", "\x7f"},
    };
    for (const NamedSequence& sequence : sequences)
        if (name == sequence.name)
            return sequence.bytes;
    const auto letter = [&](std::size_t at) {
        return name.size() == at + 1 && std::isalpha(static_cast<unsigned char>(name[at]));
    };
    // Alt is sent as Escape before the letter, whose case is kept: Alt-x gives 1B 78.
    if (name.substr(0, 4) == "Alt-" && letter(4))
        return std::string("\x1b") + name[4];
    // Letters map to the control codes 1 to 26 whatever their case: for Ctrl-C, 'c' - 'a' + 1 is
    // 3.
    if (name.substr(0, 5) == "Ctrl-" && letter(5))
        return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[5])) - 'a' + 1));
    ADD_FAILURE() << "no terminal key named " << name;
    return "";
}

PtyTerminal::PtyTerminal() = default;

PtyTerminal::~PtyTerminal()
{
    if (pid > 0 && !ended) {
        // Asked to end first, as a closing terminal would ask, so the program
        // puts away what it made (the starter's private batch folder); a
        // stopped one is let go on to hear it. Only one that does not end
        // within the bound is killed.
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        if (!WaitExit(5000)) {
            if (jobPid > 0)
                kill(jobPid, SIGKILL);
            kill(pid, SIGKILL);
            // This wait may block, because SIGKILL cannot be caught or ignored.
            Reap(true);
        }
    }
    if (master >= 0)
        close(master);
    if (vterm != nullptr)
        vterm_free(vterm);
}

// Called by the emulator while TakeOutput feeds it, so these fields match the output taken so far.
// Unlisted cursor shapes count as block and unlisted mouse modes as none. The 1 tells libvterm
// that the property was handled.
int PtyTerminal::OnTermProp(int prop, void* value, void* user)
{
    PtyTerminal& self = *static_cast<PtyTerminal*>(user);
    const VTermValue& v = *static_cast<VTermValue*>(value);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self.cursorVisible = v.boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: self.altScreen = v.boolean != 0; break;
    case VTERM_PROP_CURSORSHAPE:
        self.cursorShape = v.number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? TerminalCursorShape::underline
                           : v.number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursorShape::bar
                                                                         : TerminalCursorShape::block;
        break;
    case VTERM_PROP_MOUSE:
        self.mouseMode = v.number == VTERM_PROP_MOUSE_CLICK  ? TerminalMouseMode::click
                         : v.number == VTERM_PROP_MOUSE_DRAG ? TerminalMouseMode::drag
                         : v.number == VTERM_PROP_MOUSE_MOVE ? TerminalMouseMode::move
                                                             : TerminalMouseMode::none;
        break;
    default: break;
    }
    return 1;
}

int PtyTerminal::OnBell(void* user)
{
    ++static_cast<PtyTerminal*>(user)->bellCount;
    return 1;
}

void PtyTerminal::OnEmulatorOutput(const char* bytes, std::size_t length, void* user)
{
    // The emulator's answers to queries (cursor position, device attributes) go
    // back to the program, as a real terminal's would.
    PtyTerminal& self = *static_cast<PtyTerminal*>(user);
    std::string answer(bytes, length);
    if (!self.attributesAnswer.empty()) {
        // The emulator's own device attributes, as another terminal gives them.
        constexpr std::string_view own = "\x1b[?1;2c";
        // The search goes on behind the inserted answer, so a replacement that itself contains the
        // emulator's own answer is not replaced again and the loop ends.
        for (std::size_t at = 0; (at = answer.find(own, at)) != std::string::npos; at += self.attributesAnswer.size())
            answer.replace(at, own.size(), self.attributesAnswer);
    }
    // Held answers pile up in order until ReleaseAnswers, which lets a test play a terminal that
    // replies late. Without a pseudo-terminal, as when bytes come by Feed alone, an answer is
    // dropped.
    if (self.holdAnswers)
        self.heldAnswers += answer;
    else if (self.master >= 0)
        self.Write(answer);
}

void PtyTerminal::ReleaseAnswers()
{
    holdAnswers = false;
    // Emptied before the write, so a second call does not send the same answers again. Write may
    // pump, and that can run the emulator's callbacks while it is still sending.
    const std::string answers = std::move(heldAnswers);
    heldAnswers.clear();
    if (master >= 0 && !answers.empty())
        Write(answers);
}

// Asks the program's side of the terminal how many typed bytes wait to be read, or gives -1 when
// that cannot be found out. While the terminal is in line mode, Linux counts just completed lines
// here.
int PtyTerminal::UnreadInput() const
{
    // Opened for a moment only: a test's own hold on the program's side would
    // keep the terminal from closing when the program ends.
    const char* name = master >= 0 ? ptsname(master) : nullptr;
    // O_NOCTTY keeps this terminal from becoming the test's controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0)
        return -1;
    int unread = -1;
    if (ioctl(slave, FIONREAD, &unread) != 0)
        unread = -1;
    close(slave);
    return unread;
}

void PtyTerminal::StartEmulator(int newColumns, int newRows, bool alternateScreen, bool utf8)
{
    // A second call changes nothing, not even the size; Resize is the way to do that.
    if (vterm != nullptr)
        return;
    columns = newColumns;
    rows = newRows;
    vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, utf8 ? 1 : 0);
    screen = vterm_obtain_screen(vterm);
    // libvterm keeps the pointer and not a copy, so the table must outlive this call. It can be
    // shared because the object itself travels as the user argument.
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) { return OnTermProp(prop, value, user); };
    callbacks.bell = OnBell;
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, alternateScreen ? 1 : 0);
    // The callbacks are registered before this reset, so the starting properties it announces
    // reach OnTermProp.
    vterm_screen_reset(screen, 1);
    vterm_output_set_callback(vterm, OnEmulatorOutput, this);
}

// Gives bytes to the emulator as if a program had written them. StartEmulator must have been
// called first.
void PtyTerminal::Feed(std::string_view bytes)
{
    TakeOutput(bytes.data(), bytes.size());
}

void PtyTerminal::TakeOutput(const char* bytes, std::size_t length)
{
    // The query is four bytes long, so stepping back three finds one split between two reads but
    // not one that was already complete before. With 100 bytes kept, the search starts at 97.
    const std::size_t from = output.size() > 3 ? output.size() - 3 : 0;
    output.append(bytes, length);
    // Answered before the emulator answers whatever came behind the query.
    if (answerKeyboardQuery && output.find("\x1b[?u", from) != std::string::npos)
        Write("\x1b[?0u");
    vterm_input_write(vterm, bytes, length);
    TrackPrivateModes();
}

bool PtyTerminal::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const PtyOptions& options)
{
    if (pid > 0 || vterm != nullptr)
        return false;
    StartEmulator(options.columns, options.rows, options.alternateScreen, options.utf8);
    answerKeyboardQuery = options.keyboardProtocol;
    holdAnswers = options.holdAnswers;
    heldAnswers.clear();
    attributesAnswer = options.attributesAnswer;

    std::vector<char*> argv = ArgumentVector(program, arguments);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int jobReport[2] = {-1, -1};
    if (options.jobControl && pipe(jobReport) != 0)
        return false;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return false;
    if (pid == 0 && options.jobControl) {
        close(jobReport[0]);
        const pid_t job = fork();
        // The job also sees pid as 0, copied from the shell's process, so after this block it goes
        // on to the common environment and execv steps below.
        if (job == 0) {
            close(jobReport[1]);
            setpgid(0, 0);
            // Taking the terminal from a background group raises SIGTTOU, which would stop the job
            // right here. The default is put back afterwards because an ignored signal stays
            // ignored across execv.
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
        } else {
            // The stand-in shell: reports the job, waits for its end, ends the same way.
            setpgid(job, job);
            const int jobId = static_cast<int>(job);
            if (write(jobReport[1], &jobId, sizeof jobId) < 0)
                _exit(125);
            close(jobReport[1]);
            int status = 0;
            for (;;) {
                // With WUNTRACED the wait also returns when the job stops, and the shell then
                // takes the terminal back, as an interactive shell does. Without it, a stop goes
                // unseen and the wait lasts until the job ends.
                const pid_t waited = waitpid(job, &status, options.shellTakesTerminalOnStop ? WUNTRACED : 0);
                if (waited < 0 && errno == EINTR)
                    continue;
                if (waited < 0 || !WIFSTOPPED(status))
                    break;
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(STDIN_FILENO, getpgrp());
            }
            // The shell dies by the same signal, so Reap reports the job's signal as if there were
            // no shell between. The _exit below is reached when the job ended normally or the
            // signal does not kill.
            if (WIFSIGNALED(status)) {
                signal(WTERMSIG(status), SIG_DFL);
                kill(getpid(), WTERMSIG(status));
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        }
    }
    if (pid == 0) {
        // The emulator reports the mouse, whatever multiplexer the tests run in.
        setenv("QBK_MOUSE", "on", 1);
        setenv("TERM", options.term.c_str(), 1);
        if (options.colorTerm.empty())
            unsetenv("COLORTERM");
        else
            setenv("COLORTERM", options.colorTerm.c_str(), 1);
        // Applied after the settings above, so a test's own entries can override QBK_MOUSE, TERM
        // and COLORTERM.
        for (const std::string& entry : options.environment)
            ApplyEnvironmentEntry(entry);
        // Ends with 126 for a missing working directory and 127 below when execv fails, so a test
        // can tell them apart. _exit skips the exit handlers and buffers inherited from the test
        // process.
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (options.jobControl) {
        // With the test's own write end closed, the read below ends at once if the shell dies
        // without reporting, instead of waiting for good.
        close(jobReport[1]);
        int jobId = -1;
        const bool reported = read(jobReport[0], &jobId, sizeof jobId) == static_cast<ssize_t>(sizeof jobId);
        close(jobReport[0]);
        if (!reported)
            return false;
        jobPid = jobId;
    }
    // Non-blocking mode is what lets Write notice a full input queue and Pump stop once the output
    // is drained.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

// Sends the bytes completely unless the terminal fails, in which case the rest is dropped without
// a report. Because it may pump, screen and modes can change during the call.
void PtyTerminal::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(master, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            // The program is not reading: take its output meanwhile so neither side stalls.
            Pump(1);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void PtyTerminal::MoveMouse(int column, int row)
{
    // This is the SGR mouse form with positions counted from 1. The 35 is 32 for motion plus 3 for
    // no button held.
    Write("\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M");
}

void PtyTerminal::Click(int column, int row, int button)
{
    const std::string at = std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
    // A final M is the press and a small m the release at the same cell. Both are sent whether or
    // not the program has asked for the mouse; mouseMode tells a test that.
    Write("\x1b[<" + at + "M\x1b[<" + at + "m");
}

// Waits up to timeoutMs for the first output, then takes whatever else is ready without waiting
// again. A timeout of 0 just drains. Each call also looks whether the program has ended.
void PtyTerminal::Pump(int timeoutMs)
{
    if (master < 0)
        return;
    int wait = timeoutMs;
    while (!outputClosed) {
        pollfd entry = {master, POLLIN, 0};
        if (poll(&entry, 1, wait) <= 0)
            break;
        char buffer[8192];
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count > 0) {
            TakeOutput(buffer, static_cast<std::size_t>(count));
            wait = 0;   // take the rest of what is there, then return
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            wait = 0;
        } else {
            // EIO: every slave side is closed, the program has gone.
            outputClosed = true;
        }
    }
    if (outputClosed && timeoutMs > 0 && !ended)
        usleep(1000);   // gone but not yet reaped: do not spin
    Reap(false);
}

// The condition is tested at least once after a drain, even with a timeout of 0. Once the output
// has closed there is one last test, and then it gives up early.
bool PtyTerminal::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const std::int64_t end = NowMs() + timeoutMs;
    for (;;) {
        Pump(0);
        if (condition())
            return true;
        if (outputClosed || NowMs() >= end)
            return false;
        // Waits in slices of at most 10 ms, so a condition that does not depend on output, such as
        // a file appearing, is also seen soon. The lower bound of 1 keeps the loop from spinning
        // at the deadline.
        Pump(static_cast<int>(std::min<std::int64_t>(10, std::max<std::int64_t>(end - NowMs(), 1))));
    }
}

bool PtyTerminal::WaitForText(std::string_view utf8, int timeoutMs)
{
    // Each row ends in a newline in ScreenText, so a text that wraps from one row to the next is
    // not found as a whole.
    return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeoutMs);
}

// Positions count from 1 and become libvterm's 0-based row and column. Before the emulator starts,
// or outside the screen, a default cell comes back.
TerminalCell PtyTerminal::Cell(int column, int row) const
{
    TerminalCell cell;
    VTermPos position = {row - 1, column - 1};
    VTermScreenCell raw = {};
    if (screen == nullptr || vterm_screen_get_cell(screen, position, &raw) == 0)
        return cell;
    // A cell never written holds 0 and is given as a space. Combining marks after the first
    // character are left out.
    cell.character = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    // Default and palette colours must be read before the conversion below, which rewrites them as
    // plain RGB and loses that information.
    cell.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&raw.fg);
    cell.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
    if (VTERM_COLOR_IS_INDEXED(&raw.fg))
        cell.foregroundIndex = raw.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&raw.bg))
        cell.backgroundIndex = raw.bg.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &raw.fg);
    vterm_screen_convert_color_to_rgb(screen, &raw.bg);
    cell.foreground = {raw.fg.rgb.red, raw.fg.rgb.green, raw.fg.rgb.blue};
    cell.background = {raw.bg.rgb.red, raw.bg.rgb.green, raw.bg.rgb.blue};
    cell.blink = raw.attrs.blink != 0;
    cell.bold = raw.attrs.bold != 0;
    cell.reverse = raw.attrs.reverse != 0;
    return cell;
}

// Blank cells are kept as spaces up to the last column, so a comparison with a whole row must
// include the trailing ones.
std::string PtyTerminal::RowText(int row) const
{
    std::string text;
    for (int column = 1; column <= columns; ++column)
        AppendUtf8(text, Cell(column, row).character);
    return text;
}

std::string PtyTerminal::ScreenText() const
{
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += RowText(row);
        text += '\n';
    }
    return text;
}

int PtyTerminal::CursorColumn() const
{
    VTermPos position = {};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm), &position);
    return position.col + 1;
}

int PtyTerminal::CursorRow() const
{
    VTermPos position = {};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm), &position);
    return position.row + 1;
}

// Checks the attributes the next character would get, not those of a cell on the screen. Colours,
// blink and reverse are looked at; bold and underline are not.
bool PtyTerminal::PenIsDefault() const
{
    VTermState* state = vterm_obtain_state(vterm);
    VTermValue value = {};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    const bool foreground = VTERM_COLOR_IS_DEFAULT_FG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    const bool background = VTERM_COLOR_IS_DEFAULT_BG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
    const bool blink = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
    const bool reverse = value.boolean != 0;
    return foreground && background && !blink && !reverse;
}

void PtyTerminal::TrackPrivateModes()
{
    // Rescans from the last sequence start, so a sequence split across reads counts once.
    for (;;) {
        const std::size_t start = output.find("\x1b[?", modesScanned);
        if (start == std::string::npos) {
            // The last three bytes are scanned again, since a sequence's opening may be cut off at
            // the end of this read.
            modesScanned = output.size() > 3 ? output.size() - 3 : 0;
            return;
        }
        std::size_t at = start + 3;
        while (at < output.size() && ((output[at] >= '0' && output[at] <= '9') || output[at] == ';'))
            ++at;
        if (at == output.size()) {
            modesScanned = start;   // incomplete: look again when more has come
            return;
        }
        const char final = output[at];
        if (final == 'h' || final == 'l') {
            // For "\x1b[?1000;1006h" this is "1000;1006", and the loop turns on mode 1000, then
            // 1006. Empty parameters between semicolons are passed over.
            std::string parameters = output.substr(start + 3, at - start - 3);
            std::size_t from = 0;
            while (from <= parameters.size()) {
                std::size_t semicolon = parameters.find(';', from);
                if (semicolon == std::string::npos)
                    semicolon = parameters.size();
                if (semicolon > from) {
                    const int mode = std::atoi(parameters.substr(from, semicolon - from).c_str());
                    // Removing the mode first keeps it in the list once however often it is set;
                    // for a final l the removal is the whole job.
                    modesOn.erase(std::remove(modesOn.begin(), modesOn.end(), mode), modesOn.end());
                    if (final == 'h')
                        modesOn.push_back(mode);
                }
                from = semicolon + 1;
            }
        }
        // Sequences with another final character, such as the keyboard query ending in u, are
        // stepped over without effect.
        modesScanned = at + 1;
    }
}

bool PtyTerminal::PrivateModeSet(int mode) const
{
    return std::find(modesOn.begin(), modesOn.end(), mode) != modesOn.end();
}

// On Linux, asking the master side gives the settings the program made on its own side. Without a
// terminal the result is 0, which looks the same as no flag being set.
unsigned PtyTerminal::LocalModeFlags() const
{
    termios settings = {};
    if (master < 0 || tcgetattr(master, &settings) != 0)
        return 0;
    return static_cast<unsigned>(settings.c_lflag);
}

termios PtyTerminal::Modes() const
{
    termios settings = {};
    if (master >= 0)
        tcgetattr(master, &settings);
    return settings;
}

// The modes of a newly made, untouched pseudo-terminal, for comparison with what a program leaves
// behind. The structure stays zeroed if none can be opened.
termios FreshTerminalModes()
{
    termios settings = {};
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &settings);
        close(master);
        close(slave);
    }
    return settings;
}

void PtyTerminal::Resize(int newColumns, int newRows)
{
    columns = newColumns;
    rows = newRows;
    // The emulator changes size before the kernel is told, because the new window size sends
    // SIGWINCH to the foreground group and the redraw should meet a screen that already fits.
    vterm_set_size(vterm, rows, columns);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &size);
}

void PtyTerminal::Signal(int signal)
{
    // After the program has been reaped its id may belong to another process, so nothing is sent
    // any more.
    if (pid > 0 && !ended)
        kill(Pid(), signal);
}

bool PtyTerminal::Stopped() const
{
    if (!Running())
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", Pid());
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char text[512] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = 0;
    // The state follows the command name, which is in parentheses.
    const char* close = std::strrchr(text, ')');
    // The last parenthesis is used because a command name may contain some itself. In "1234 (qbk)
    // T 1200" the letter after it is T, stopped by a signal; t means stopped by a tracer.
    return close != nullptr && close[1] == ' ' && (close[2] == 'T' || close[2] == 't');
}

int PtyTerminal::ForegroundGroup() const
{
    return master >= 0 ? static_cast<int>(tcgetpgrp(master)) : -1;
}

// Collects the exit state once and then leaves it alone, since a reaped id must not be waited for
// again. A stopped program does not count as ended.
void PtyTerminal::Reap(bool wait)
{
    if (pid <= 0 || ended)
        return;
    int status = 0;
    const pid_t done = waitpid(pid, &status, wait ? 0 : WNOHANG);
    if (done != pid)
        return;
    ended = true;
    if (WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        termSignal = WTERMSIG(status);
}

// Output is taken while waiting, because a program blocked on a full terminal would otherwise
// never reach its end. False means the time ran out; the program is left running.
bool PtyTerminal::WaitExit(int timeoutMs)
{
    const std::int64_t end = NowMs() + timeoutMs;
    while (!ended) {
        if (NowMs() >= end)
            return false;
        Pump(10);
    }
    // Whatever it wrote last is still in the pseudo-terminal.
    Pump(0);
    return true;
}

// ---- Without a terminal ----

static void ReadInto(int fd, std::string& into, bool& open)
{
    // Takes at most one buffer per call and relies on the caller's poll loop for the rest. End of
    // file or a real error clears open, while an interrupted read does not.
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0)
        into.append(buffer, static_cast<std::size_t>(count));
    else if (count == 0 || (errno != EAGAIN && errno != EINTR))
        open = false;
}

// Feeds standardInput to the program and gathers both output streams until they close or the time
// is up. The same deadline covers the wait for its exit.
PipedRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            std::string_view standardInput, int timeoutMs)
{
    PipedRun result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return result;
    std::vector<char*> argv = ArgumentVector(program, arguments);
    const pid_t child = fork();
    if (child == 0) {
        // No controlling terminal either, as under a service manager or a pipe.
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The copies on 0, 1 and 2 remain. A leftover write end of the input pipe would keep the
        // program from ever seeing the end of its input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent lets go of the child's ends, so the output pipes report their end when the
    // program closes them.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A program that refuses at once has closed its end before the input arrives:
    // that is its answer, not a reason for the test to die of SIGPIPE.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    if (!standardInput.empty() && write(in[1], standardInput.data(), standardInput.size()) < 0 && errno != EPIPE)
        std::perror("write");
    // Closing the pipe is what the program sees as the end of its input, also when standardInput
    // is empty.
    close(in[1]);
    sigaction(SIGPIPE, &previous, nullptr);
    bool outOpen = true, errOpen = true;
    const std::int64_t end = NowMs() + timeoutMs;
    while ((outOpen || errOpen) && NowMs() < end) {
        // poll passes over a descriptor of -1. A stream that has ended would otherwise report its
        // hang-up at every round and turn the wait into a busy loop.
        pollfd entries[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (poll(entries, 2, static_cast<int>(std::max<std::int64_t>(end - NowMs(), 0))) <= 0)
            break;
        // Tests for any event, since a closed pipe may report a hang-up without data, and ReadInto
        // has to run once more to notice the end.
        if (entries[0].revents != 0)
            ReadInto(out[0], result.standardOutput, outOpen);
        if (entries[1].revents != 0)
            ReadInto(err[0], result.standardError, errOpen);
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) {
        // A program that closed its streams early but still runs gets what is left of the timeout.
        // Past that it is killed, and the result goes back with its output but before finished is
        // set.
        const std::int64_t deadline = NowMs() + std::max<std::int64_t>(end - NowMs(), 0);
        while (waitpid(child, &status, WNOHANG) != child) {
            if (NowMs() >= deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return result;
            }
            usleep(1000);
        }
    }
    result.finished = true;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.termSignal = WTERMSIG(status);
    return result;
}
