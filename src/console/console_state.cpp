/*
 * Holds the shared console state and resets it whole.
 */
#include "console/console_state.h"

ConsoleState console;

void ResetConsole()
{
    // Forgets savedExitProcedure too.
    console = ConsoleState{};
}
