#include "shell/all_state.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "editing/editing_state.h"
#include "menus/disk_view.h"
#include "process/file_browser.h"
#include "process/process_editor.h"
#include "state/shared_state.h"

// Each layer's reset, lowest layer first. A layer that adds state adds its reset here.
// The machine is powered on afresh by InstallBackend, and the hosts' records
// are the process's hold on the terminal and its signals, not the program's.
void ResetAllState()
{
    ResetStandardOutput();
    ResetDos();
    ResetRunTime();
    ResetFileChange();
    ForgetDiskView();
    ResetConsole();
    ResetKeyboard();
    ResetSharedState();
    ResetBrowserState();
    ResetProcessEditorState();
    ResetEditingState();
}
