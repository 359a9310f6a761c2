// One call that puts every layer's program-wide state back to its start values.
#pragma once

void ResetAllState();
