// The one-line input field every typed text goes through, and the text cursor
// shapes.
#pragma once

#include <cstdint>

struct Text;

constexpr std::uint16_t hiddenCursorShape = 0x2000;
constexpr std::uint16_t normalCursorShape = 0x0D0E;
constexpr std::uint16_t insertCursorShape = 0x0D11;

// Edits text in place at the cursor until Enter or cancellation (Escape or a left
// click). A cancelled field leaves text as it was. Ends with NormalCursor.
void InputField(Text& text, int limit, int width, bool& cancelled);

void SetCursorShape(std::uint16_t shape);
void HideCursor();
void NormalCursor();
void InsertCursor();
