// Text routines the screens share, and the wait for a key or a left click. Results
// are cut to 255 characters, as every Text is. A space is always the character 32.
#pragma once

struct Text;

Text TrimLeading(const Text& text);
Text TrimTrailing(const Text& text);
Text TrimSpaces(const Text& text);
// Only a to z change.
Text UpperText(const Text& text);
Text PadLeftTo(const Text& text, int width);
Text PadRightTo(const Text& text, int width);
// Decimal, with "0" in front until width is reached.
Text ZeroPadded(int number, int width);
Text SpaceRun(int n);
Text RepeatText(const Text& text, int n);
// Characters from..to; positions behind the end give spaces.
Text CharRange(const Text& text, int from, int to);

// Returns when a key was read (and dropped) or the left button is down.
void WaitKeyOrClick();
