/*
 * Applies colour scheme entries to the console, sounds the refusal tone and polls for keys.
 */
#include "screens/services.h"

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "machine/text.h"
#include "state/shared_state.h"

void SelectColour(int index)
{
    SetForeground(shared.colourScheme[index].foreground);
    SetBackground(shared.colourScheme[index].background);
}

void SelectExchangedColour(int index)
{
    SetForeground(shared.colourScheme[index].background);
    SetBackground(shared.colourScheme[index].foreground);
}

void Beep()
{
    ToneOn(500);
    DelayMs(500);
    ToneOff();
}

Text ReadKeyText()
{
    if (!KeyAvailable())
        return Text();
    const char first = static_cast<char>(GetKey());
    ErasePointer(shared.pointer);
    if (first != '\0')
        return Text::Of(first);
    // A zero byte announces an extended key; its second byte is taken now, or the next call would
    // read it as a character.
    return Text::Of(first) + static_cast<char>(GetKey());
}
