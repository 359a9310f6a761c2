/*
 * Gathers text in one shared buffer through Put and hands it on through Deliver, so nothing stays
 * pending once a write call returns.
 */
#include "dos/standard_output.h"

#include "machine/machine.h"
#include "machine/text.h"

StandardOutputState standardOutput;

void ResetStandardOutput()
{
    // Text still pending is dropped, not delivered.
    standardOutput = StandardOutputState{};
}

static void Deliver()
{
    // An empty write, or one of exactly 128 characters, ends here: no device gets a count of 0.
    if (standardOutput.pending == 0)
        return;
    if (standardOutput.device != nullptr)
        standardOutput.device(standardOutput.buffer, standardOutput.pending);
    else
        HostStandardOutput(standardOutput.buffer, standardOutput.pending);
    standardOutput.pending = 0;
}

static void Put(std::string_view text)
{
    for (char c : text) {
        standardOutput.buffer[standardOutput.pending++] = c;
        if (standardOutput.pending == outputBufferSize)
            Deliver();
    }
}

void BindStandardOutput(TextDevice device)
{
    // Pending text belongs to the old device, so it goes out before the switch.
    Deliver();
    standardOutput.device = device;
}

void Write(std::string_view text)
{
    Put(text);
    Deliver();
}

void Write(const Text& text)
{
    Write(text.View());
}

void Write(const char* text)
{
    Write(std::string_view(text));
}

void WriteLine(std::string_view text)
{
    Put(text);
    // After 127 characters the CR fills the buffer, and the LF goes out alone in a second
    // delivery.
    Put("\r\n");
    Deliver();
}
