/*
 * Writes the interpreter's text, messages and pauses to the user's terminal. Batch and host text
 * pass through WriteShown, which turns bytes into glyphs, while fixed wording and line ends go
 * straight to WriteHost. A failed line is reported first and then paused on, and a yes after
 * Ctrl+C at a pause is passed on through batchRun.terminated.
 */
#include "batch/batch_output.h"

#include "batch/batch_run.h"
#include "hosts/host_console.h"
#include "hosts/host_programs.h"
#include "machine/cp437.h"

#include <cstdint>

namespace
{

constexpr int chunk = 256;
constexpr char pausePrompt[] = "Press any key to continue . . .";
constexpr char terminateQuestion[] = "Terminate batch job (Y/N)? ";
constexpr int ctrlC = 0x03;

// Writes bytes, printable ASCII as it is, the control range as glyphs, and the
// bytes from 80h as glyphs too unless they are UTF-8 of host text already.
void WriteShown(int handle, std::string_view bytes, bool hostText)
{
    char converted[chunk * 3];
    int used = 0;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // A glyph of code page 437 takes at most three bytes in UTF-8, so the buffer is emptied
        // while there is still room for one more.
        if (used + 3 > static_cast<int>(sizeof converted)) {
            WriteHost(handle, std::string_view(converted, used));
            used = 0;
        }
        if ((byte >= 0x20 && byte < 0x7F) || (hostText && byte >= 0x80))
            converted[used++] = c;
        else
            used += Cp437ToUtf8(byte, converted + used);
    }
    WriteHost(handle, std::string_view(converted, used));
}

// Ctrl+C at a pause: DOS asks, and takes only a yes or a no.
bool AsksToTerminate()
{
    WriteHost(1, "^C\n");
    const int key = WaitForHostKey(terminateQuestion, "yYnN");
    // A negative key means no answer came, which counts as a no.
    if (key < 0)
        return false;
    const char answer[] = {static_cast<char>(UpperByte(static_cast<std::uint8_t>(key))), '\n'};
    WriteHost(1, std::string_view(answer, 2));
    return answer[0] == 'Y';
}

}   // namespace

void WriteHost(int handle, std::string_view bytes)
{
    WriteHostBytes(handle, bytes);
}

void WriteDos(int handle, std::string_view bytes)
{
    WriteShown(handle, bytes, false);
}

void WriteOutLine(const Text& text)
{
    WriteDos(1, text.View());
    // The line end is written apart, since WriteDos would show it as a glyph.
    WriteHost(1, "\n");
}

void WriteHostTextLine(std::string_view text)
{
    WriteShown(1, text, true);
    WriteHost(1, "\n");
}

void ReportFailure(std::string_view what, const Text& subject, std::string_view reason)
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

void Pause()
{
    const int key = WaitForHostKey(pausePrompt);
    if (key == ctrlC) {
        if (AsksToTerminate())
            batchRun.terminated = true;
        // An echoed answer has already ended its line, so the line end below is skipped.
        return;
    }
    WriteHost(1, "\n");
}

void PauseAfterFailure()
{
    if (HasKeyboardTerminal())
        Pause();
}

void ReportLineFailure(std::string_view what, const Text& subject, std::string_view reason)
{
    // The message must come before the pause. Ctrl+C and a yes there end the batch, just as at a
    // PAUSE line.
    ReportFailure(what, subject, reason);
    PauseAfterFailure();
}
