/*
 * Runs a polling loop whose exit test comes only after both polls, so a click and a key from the
 * same pass can both reach the caller.
 */
#include "screens/event_wait.h"

#include "console/mouse.h"
#include "machine/text.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

void AwaitEvent(Text& key, WhileWaiting extras)
{
    shared.commandToken = Text();
    key = Text();
    while (shared.commandToken.IsEmpty() && key.IsEmpty()) {
        TrackMouse(shared.pointer, shared.commandToken);
        if (extras == WhileWaiting::clockAndBlanker)
            IdleBlank();
        if (extras != WhileWaiting::nothing)
            UpdateClock();
        key = ReadKeyText();
    }
}
