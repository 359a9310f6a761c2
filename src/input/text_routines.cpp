/*
 * Builds trimmed, padded, repeated and windowed copies of Text for the screens, leaving the
 * argument as it was. Positions count from 1. Both paddings and the zero fill draw on RepeatText,
 * which stops at Text::capacity. The last routine instead polls keyboard and mouse until one
 * responds.
 */
#include "input/text_routines.h"

#include "console/mouse.h"
#include "input/key_text.h"
#include "machine/text.h"

constexpr char space = ' ';

Text TrimLeading(const Text& text)
{
    int first = 1;
    while (first <= text.Length() && text.At(first) == space)
        ++first;
    return text.Slice(first, text.Length());
}

Text TrimTrailing(const Text& text)
{
    int last = text.Length();
    while (last >= 1 && text.At(last) == space)
        --last;
    return text.Slice(1, last);
}

Text TrimSpaces(const Text& text)
{
    return TrimLeading(TrimTrailing(text));
}

Text UpperText(const Text& text)
{
    Text result = text;
    for (int i = 1; i <= result.Length(); ++i)
        if (result.At(i) >= 'a' && result.At(i) <= 'z')
            result.SetAt(i, static_cast<char>(result.At(i) - 'a' + 'A'));
    return result;
}

Text PadLeftTo(const Text& text, int width)
{
    if (text.Length() >= width)
        return text;
    return SpaceRun(width - text.Length()) + text;
}

Text PadRightTo(const Text& text, int width)
{
    if (text.Length() >= width)
        return text;
    return text + SpaceRun(width - text.Length());
}

Text ZeroPadded(int number, int width)
{
    // By hand: the search shows a line number for every entry it passes.
    char digits[16];
    // Digits go in from the end of the array: 305 leaves at on 13, where the text then starts.
    int at = sizeof digits;
    // Widening before the minus sign keeps the lowest int representable where long is wider.
    long value = number < 0 ? -static_cast<long>(number) : number;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (number < 0)
        digits[--at] = '-';
    const Text written(std::string_view(digits + at, sizeof digits - static_cast<std::size_t>(at)));
    if (written.Length() >= width)
        return written;
    return RepeatText("0", width - written.Length()) + written;
}

Text SpaceRun(int n)
{
    return RepeatText(" ", n);
}

Text RepeatText(const Text& text, int n)
{
    Text result;
    // Empty text would never fill the result, so a large n would spin to no purpose.
    if (text.IsEmpty())
        return result;
    for (int i = 0; i < n && result.Length() < Text::capacity; ++i)
        result.Append(text);
    return result;
}

Text CharRange(const Text& text, int from, int to)
{
    Text result;
    // "ab" from 2 to 4 gives b and two spaces; InputField blanks its unused cells this way.
    for (int i = from; i <= to && result.Length() < Text::capacity; ++i)
        result.Append(i >= 1 && i <= text.Length() ? static_cast<char>(text.At(i)) : space);
    return result;
}

void WaitKeyOrClick()
{
    for (;;) {
        // A key is used up here; a click may still find the button down after the return.
        if (!PollKeyText().IsEmpty())
            return;
        if (LeftButtonDown())
            return;
    }
}
