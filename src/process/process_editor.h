// The execution process editor: the user walks the drives with the file
// browser, picks programs and types their parameters or whole DOS commands,
// and leaves with the new command list saved for one entry, or discarded.
// Nothing typed here is run; the panel on the right shows the stored process
// until the first step is added, then the new one.
#pragma once

#include "machine/text.h"
#include "process/process_store.h"

struct ProcessEditorState
{
    int entryIndex = 0;                            // the entry of the loaded menu being edited
    Text startDir;                                 // the menu directory, made current again on leaving
    bool reload = true;                            // the new process restarts the shell
    ProcessStep steps[maxProcessSteps + 1] = {};   // [0] unused; steps 1..stepCount
    int stepCount = 0;                             // 0..100
    bool storedIsDefault = false;                  // the entry is new: its process is the default one, not yet stored
};
extern ProcessEditorState processEditor;
void ResetProcessEditorState();

// Runs the editor for entry entryIndex of the loaded menu. Expects the menu
// directory to be current and finds it current again on return, with AllFiles
// off and the editor's last picture on the screen (the caller redraws its
// own). commandToken is noSaveToken after »Quit«, else empty; after »Save« with
// steps, the new process is appended to the store and the menu points at it.
void EditProcess(int entryIndex);

// The editor without the saving: on return the steps, their count and the
// reload setting are in processEditor, for the caller to save in the change
// that it makes of them.
void EditProcessSteps(int entryIndex);

// ---- The editor's parts ----

// »Enter« on the highlighted listing entry: a directory is entered, a program
// is added as a step with the parameters typed for it; any other file beeps.
void PickEntry();
// »Dos?«: a typed command becomes a step unless it is empty or cancelled.
void AddTypedCommand();

// The panel title, the entry's description and the process: the stored one
// while there are no steps (its reload setting then becomes the editor's),
// else the new one as it would be stored.
void ShowProcessPanel();

// The command line dialog. Returns the typed text without leading and
// trailing spaces, in the case it was typed in (a host command or file name
// means something else in another case); empty and inputCancelled set when
// Escape left it.
Text CommandPrompt();

void ShowEditorHelp(Text& key);
