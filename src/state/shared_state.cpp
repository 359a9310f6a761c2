#include "state/shared_state.h"

#include <new>

constinit SharedState shared;

void ResetSharedState()
{
    // Made again where it stands: an assignment would build the whole record
    // on the stack first and copy it over, touching twice its pages.
    shared.~SharedState();
    new (&shared) SharedState();
}
