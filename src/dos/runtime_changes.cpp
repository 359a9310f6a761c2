// The run time's checked forms of the change unit: the unit returns DOS codes
// and keeps the step it failed at; the run time stops with the report.
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"

namespace
{

// Every failure of an opening or a recovery keeps its step; the opening's
// name stands in should one ever come without.
void HaltAt(int code)
{
    const char* step = TakeFailedStep();
    HaltWithRuntimeError(code, step != nullptr ? step : "Open change");
}

}   // namespace

void OpenFileChange()
{
    if (const int code = StartFileChange())
        HaltAt(code);
}

bool TryOpenFileChange(int waitMs)
{
    int failure = 0;
    if (TryStartFileChange(waitMs, failure))
        return true;
    if (failure != 0)
        HaltAt(failure);
    return false;
}

void EndFileChange()
{
    if (const int code = CloseFileChange())
        HaltWithRuntimeError(code, "Commit change");
}

Text RecoverFileChange()
{
    Text setAside;
    if (const int code = RecoverFileChanges(setAside))
        HaltAt(code);
    return setAside;
}
