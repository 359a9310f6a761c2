/*
 * Turns a waiting keystroke into text, fetching a second byte after a zero.
 */
#include "input/key_text.h"

#include "console/keyboard.h"

Text PollKeyText()
{
    Text key;
    if (!KeyAvailable())
        return key;
    const std::uint8_t c = GetKey();
    key.Append(static_cast<char>(c));
    if (c == 0)
        key.Append(static_cast<char>(GetKey()));
    return key;
}
