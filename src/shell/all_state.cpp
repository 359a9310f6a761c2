#include "shell/all_state.h"

#include "platform/standard_output.h"

// Each layer's reset, lowest layer first. A layer that adds state adds its reset here.
void ResetAllState()
{
    ResetStandardOutput();
}
