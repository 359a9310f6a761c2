/*
 * Runs one wait over the shared command token and the caller's key. IdleBlank goes before
 * UpdateClock, so a screen redrawn after blanking gets its clock in the same pass.
 */
#include "shell/event_wait.h"

#include "console/mouse.h"
#include "platform/text.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/shared_state.h"
#include "shell/startup.h"

void AwaitEvent(Text& key, WhileWaiting extras)
{
    shared.commandToken = Text();
    key = Text();
    while (shared.commandToken.IsEmpty() && key.IsEmpty())
    {
        TrackMouse(shared.pointer, shared.commandToken);
        if (extras == WhileWaiting::clockAndBlanker)
            IdleBlank();
        if (extras != WhileWaiting::nothing)
            UpdateClock();
        key = ReadKeyText();
    }
}
