#include "editing/editing_state.h"

#include <new>

EditingState editing;

void ResetEditingState()
{
    // Made again where it stands: an assignment would build the whole record
    // on the stack first and copy it over, touching twice its pages.
    editing.~EditingState();
    new (&editing) EditingState();
}
