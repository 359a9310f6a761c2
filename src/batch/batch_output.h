// What the batch interpreter says on the user's terminal: batch text in code
// page 437 shown as the glyphs the screen shows, the one message of a line that
// cannot be run, and the pause that keeps it readable.
#pragma once

#include <string_view>

#include "machine/text.h"

void WriteHost(int handle, std::string_view bytes);

// Batch text is code page 437; the terminal reads UTF-8. Every byte goes out as
// the glyph the screen shows for it, the control range too, so no text of a
// menu can drive the user's terminal.
void WriteDos(int handle, std::string_view bytes);
void WriteOutLine(const Text& text);

// Host text (UTF-8 already, as the host's environment holds it), with its
// control bytes shown as glyphs all the same.
void WriteHostTextLine(std::string_view text);

// "qbk: what subject: reason" on standard error; subject is DOS text, reason host text.
void ReportFailure(std::string_view what, const Text& subject = Text(), std::string_view reason = {});

// PAUSE: the prompt, then one whole key. Ctrl+C there asks whether to end the
// batch, and a yes ends it (batchRun.terminated). Without a terminal to read a
// key from, the batch goes straight on.
void Pause();

// After a line that could not run, the shell's screen would come back over the
// message at once: the user gets to read it first. Nobody reads it without a terminal.
void PauseAfterFailure();

// The message of a batch line that cannot be run, and the pause after it.
void ReportLineFailure(std::string_view what, const Text& subject = Text(), std::string_view reason = {});
