// qbk: starts the menu shell and runs the RN.BAT it leaves, until a batch ends
// without starting the shell again.
#include "platform/dos.h"
#include "platform/text.h"
#include "starter/batch_runner.h"

int main(int argc, char** argv)
{
    SetCommandLine(argc, argv);
    return RunStarter(ParamStr(1));
}
