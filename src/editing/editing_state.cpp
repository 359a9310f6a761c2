#include "editing/editing_state.h"

EditingState editing;

void ResetEditingState()
{
    editing = EditingState{};
}
