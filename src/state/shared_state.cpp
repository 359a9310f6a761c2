/*
 * Holds the one shared state and resets it by assigning a fresh one.
 */
#include "state/shared_state.h"

SharedState shared;

void ResetSharedState()
{
    shared = SharedState{};
}
