// A small program on the console layer in the real terminal, for the end-to-end
// tests and the benchmark. It draws fixed texts in several colours and every code
// page 437 byte once, then, by mode:
//   console_check           runs an InputField ("Name: ", preset "abc"), then shows
//                           "Pick a word", waits for a click and picks the word
//                           under the pointer
//   console_check keys N    echoes each key it reads on row 20 as "Key n: XX XX"
//                           (the KeyText bytes in hex), ending after N keys (0: never)
//   console_check bios N    the same with the keyboard BIOS's own words, read with
//                           int 16h function 10h past the layer's hook, as
//                           "Key n: WWWW FF" (key word, shift flags)
// After the layer has shut down it prints what it got on standard output, one line
// each: "field: <text> cancelled=<0|1>", "click: <word> buttons=<b>", "keys: ...";
// texts in UTF-8 so a test can read them on its terminal.
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/mouse_driver.h"
#include "console/screen.h"
#include "dos/standard_output.h"
#include "hosts/terminal_backend.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "machine/cp437.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "shell/all_state.h"

namespace
{

constexpr int fieldRow = 12;
constexpr int labelRow = 14;
constexpr int pickRow = 16;
constexpr int echoRow = 20;

struct CheckState
{
    char report[4096] = {};   // printed after the layer let go of standard output
    int reportLength = 0;
};
CheckState check;

void Report(const char* text)
{
    const int length = static_cast<int>(std::strlen(text));
    if (check.reportLength + length < static_cast<int>(sizeof check.report)) {
        std::memcpy(check.report + check.reportLength, text, static_cast<std::size_t>(length));
        check.reportLength += length;
    }
}

void ReportUtf8(const Text& text)
{
    for (int i = 1; i <= text.Length(); ++i) {
        char utf8[4] = {};
        Cp437ToUtf8(text.At(i), utf8);
        Report(utf8);
    }
}

void ReportHex(int value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    const char hex[3] = {digits[value >> 4 & 15], digits[value & 15], 0};
    Report(hex);
}

// Runs after the console layer's shut-down: standard output is DOS's again.
void PrintReport()
{
    Write(std::string_view(check.report, static_cast<std::size_t>(check.reportLength)));
}

void Put(int column, int row, const Text& text, int foreground, int background)
{
    MoveCursor(column, row);
    SetColours(foreground, background);
    PutString(text);
}

void DrawScreen()
{
    SetColours(7, 0);
    ClearWindow();
    Put(1, 1, " Console check", 15, 1);
    ClearToLineEnd();
    // Every byte once, 64 to a row, written raw so that control bytes show as glyphs.
    for (int row = 0; row < 4; ++row) {
        Text bytes;
        for (int b = row * 64; b < row * 64 + 64; ++b)
            bytes.Append(static_cast<char>(b));
        Put(9, 3 + row, bytes, 7, 0);
    }
    for (int colour = 0; colour < 16; ++colour)
        Put(1 + colour * 5, 8, "##", colour, colour == 0 ? 7 : 0);
    for (int colour = 0; colour < 8; ++colour)
        Put(1 + colour * 5, 9, "  ", 15, colour);
    Put(1, 10, "Brown", 6, 0);
    Put(10, 10, "Blink", 14 + 16, 1);
    Put(1, fieldRow, "Name: ", 7, 0);
    Put(1, labelRow,
        "\xAF"
        "Alpha\xAE",
        14, 1);
    Put(12, labelRow,
        "\xAF"
        "Quit\xAE",
        14, 1);
    SetColours(7, 0);
}

void ShowEcho(int count, const Text& what)
{
    Text line = "Key ";
    char number[12];
    int length = 0;
    for (int n = count; n > 0 || length == 0; n /= 10)
        number[length++] = static_cast<char>('0' + n % 10);
    while (length > 0)
        line.Append(number[--length]);
    line.Append(":");
    line.Append(what);
    MoveCursor(1, echoRow);
    SetColours(7, 0);
    ClearToLineEnd();
    PutString(line);
}

void AppendHex(Text& text, int value, int digits)
{
    constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text.Append(hex[value >> shift & 15]);
}

void EchoKeys(int wanted)
{
    HideCursor();
    Report("keys:");
    int count = 0;
    while (wanted == 0 || count < wanted) {
        const Text key = PollKeyText();
        if (key.IsEmpty())
            continue;
        ++count;
        Text what;
        Report(" ");
        for (int i = 1; i <= key.Length(); ++i) {
            what.Append(' ');
            AppendHex(what, key.At(i), 2);
            ReportHex(key.At(i));
        }
        ShowEcho(count, what);
    }
    Report("\r\n");
}

// Keys as the keyboard BIOS files them, scan code and all: the layer's hook is
// taken out again so that they stay in the BIOS buffer.
void EchoBiosWords(int wanted)
{
    HideCursor();
    RestoreKeyboardVector();
    Report("bios:");
    for (int count = 1; wanted == 0 || count <= wanted; ++count) {
        Registers r;
        do {
            r.ax = 0x1100;
            Interrupt(0x16, r);
        } while (r.zeroFlag);
        r.ax = 0x1000;
        Interrupt(0x16, r);
        Text what = " ";
        AppendHex(what, r.ax, 4);
        what.Append(' ');
        AppendHex(what, PeekByte(biosDataSegment, bdaShiftFlags), 2);
        ShowEcho(count, what);
        ReportUtf8(what);
    }
    Report("\r\n");
    InstallKeyboardHook();
}

void FieldAndPick()
{
    MoveCursor(7, fieldRow);
    SetColours(0, 7);
    Text name = "abc";
    bool cancelled = false;
    InputField(name, 20, 15, cancelled);
    Report("field: ");
    ReportUtf8(name);
    Report(cancelled ? " cancelled=1\r\n" : " cancelled=0\r\n");

    // Tells a test that the field is left: the mouse acts from here on.
    Put(1, pickRow, "Pick a word", 7, 0);
    HideCursor();
    WaitButtonsReleased();
    PointerState pointer;
    Text click;
    while (click.IsEmpty())
        TrackMouse(pointer, click);
    bool left = false, middle = false, right = false;
    SplitClick(click, left, middle, right);
    WaitButtonsReleased();
    Report("click: ");
    ReportUtf8(click);
    Report(" buttons=");
    Report(left ? "L" : "");
    Report(middle ? "M" : "");
    Report(right ? "R" : "");
    Report("\r\n");
}

}   // namespace

int main(int argc, char** argv)
{
    if (!TerminalBackend::CheckTerminal("console_check"))
        return noTerminalExitCode;
    TerminalBackend backend;
    if (!backend.Open("console_check"))
        return noTerminalExitCode;
    ResetAllState();
    InstallBackend(backend);
    SetExitProcedure(PrintReport);
    StartConsoleLayer();
    TakeOverMouse();
    DrawScreen();

    if (argc >= 2 && std::strcmp(argv[1], "keys") == 0)
        EchoKeys(argc >= 3 ? std::atoi(argv[2]) : 0);
    else if (argc >= 2 && std::strcmp(argv[1], "bios") == 0)
        EchoBiosWords(argc >= 3 ? std::atoi(argv[2]) : 0);
    else
        FieldAndPick();
    ProgramExit(0);
}
