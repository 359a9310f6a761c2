/*
 * Edits the list of commands stored for one menu entry. StartEditor remembers the menu directory
 * and sends the browser to the root of its drive; then each turn of the loop in EditProcessSteps
 * takes a click or key, and ActOnToken carries out the token it leaves in shared.commandToken.
 * Picked programs and typed commands collect in processEditor.steps, and ShowProcessPanel draws
 * from there, or from the store while there are no steps. The menu directory is made current again
 * before EditProcess hands the steps to SaveProcess.
 */
#include "process/process_editor.h"

#include <new>

#include "console/mouse.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "menus/dir_listing.h"
#include "menus/menu_file.h"
#include "process/file_browser.h"
#include "screens/boxes.h"
#include "screens/command_tokens.h"
#include "screens/event_wait.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

ProcessEditorState processEditor;

void ResetProcessEditorState()
{
    // Made again where it stands: an assignment would build the whole record
    // on the stack first and copy it over, touching twice its pages.
    processEditor.~ProcessEditorState();
    // The new record stands in the same storage, so references to processEditor stay valid.
    new (&processEditor) ProcessEditorState();
}

namespace
{

constexpr Text saveToken = "\xAFSave\xAE";
// The literal is split because a hex escape takes in every hex digit after it: unsplit,
// "\xAFEnter" would read as \xAFE and "nter". F, D and A need the same split below; the S of Save
// does not.
constexpr Text enterToken = "\xAF"
                            "Enter\xAE";
constexpr Text forgetToken = "\xAF"
                             "Forget\xAE";
constexpr Text driveToken = "\xAF"
                            "Drive\xAE";
constexpr Text allFilesToken = "\xAF"
                               "All-Files\xAE";
constexpr Text dosToken = "\xAF"
                          "Dos?\xAE";
constexpr Text autoReloadToken = "\xAF"
                                 "Auto-Reload\xAE";

// Row and column are those of the blank DrawButtons puts before the label, so the label itself
// starts one column further right.
struct Button
{
    Text label;
    int row;
    int column;
};

constexpr Button buttons[] = {
    {saveToken, 24, 12},     {enterToken, 24, 22}, {forgetToken, 24, 33},     {driveToken, 24, 45},
    {allFilesToken, 24, 56}, {dosToken, 24, 71},   {autoReloadToken, 23, 64}, {helpToken, 23, 54},
};

// Holds "CALL " and an 8.3 batch name: 5 + 12 = 17 characters.
constexpr int maxProgramLength = 20;
constexpr int maxParametersLength = 127;
constexpr int commandLimit = 126;
constexpr int commandWidth = 37;

void DrawButtons()
{
    SetColours(14, 1);
    for (const Button& button : buttons)
        WriteAt(button.column, button.row, Text(" ") + button.label + ' ');
}

// The store is in the menu directory, which the browser has usually left.
Text StorePath()
{
    Text path = processEditor.startDir;
    // A root such as "C:\" has length 3 and already ends in a backslash; "C:\MENU" needs one
    // added.
    if (path.Length() > 3)
        path.Append('\\');
    path.Append(processStoreName);
    return path;
}

void ShowStoredProcess()
{
    // Stands for a new entry and for a store that cannot be opened, since both return before the
    // stored setting is read.
    processEditor.reload = true;
    if (processEditor.storedIsDefault) {
        WriteLine((Text(" ") + defaultProcessLine).View());
        return;
    }
    ProcessLines stored;
    const std::int32_t offset = ProcessOffset(shared.entries[processEditor.entryIndex]);
    // Only shown here: a damaged offset shows what the store holds and the
    // user can still make a new process.
    if (WalkProcess(StorePath(), offset, stored, StoreEnd::endsWalk) != dosOk)
        return;
    for (int i = 1; i <= stored.lineCount; ++i)
        WriteLine((Text(" ") + stored.lines[i]).View());
    // New steps start from this setting, because ShowNewSteps leaves it alone.
    processEditor.reload = stored.reload;
}

// The new steps with the lines WriteProcess will store for them.
void ShowNewSteps()
{
    Text lastDrive;
    Text lastDirectory;
    for (int i = 1; i <= processEditor.stepCount; ++i) {
        const ProcessStep& step = processEditor.steps[i];
        // "C:\UTIL" splits into "C:" and "\UTIL". Steps in C:\UTIL, C:\UTIL and D:\UTIL show C:,
        // CD \UTIL, two programs, then D:, CD \UTIL and the third: a new drive repeats the CD line
        // even when the directory is the same. The tests must stay equal to those in WriteProcess.
        const Text drive = step.dir.Slice(1, 2);
        const Text directory = step.dir.Slice(3, step.dir.Length());
        if (!(drive == lastDrive))
            WriteLine((Text(" ") + drive).View());
        if (!(directory == lastDirectory) || !(drive == lastDrive))
            WriteLine((Text(" CD ") + directory).View());
        lastDrive = drive;
        lastDirectory = directory;
        WriteLine((Text(" ") + step.program + ' ' + step.parameters).View());
    }
}

struct KeyToken
{
    std::uint16_t key;
    Text token;
};

constexpr KeyToken keyTokens[] = {
    {keyEscape, boxQuitToken}, {keyEnter, enterToken}, {keyF1, helpToken},
    {keyF2, saveToken},        {keyF3, forgetToken},   {keyF4, driveToken},
    {keyF5, allFilesToken},    {keyF6, dosToken},      {keyF7, autoReloadToken},
};

// Keys become the tokens their buttons carry; the bar's keys act at once.
// Every other key does nothing, "-" and "+" too, though the help page lists
// them.
void MapKey(const Text& key)
{
    for (const KeyToken& k : keyTokens)
        if (IsKey(key, k.key)) {
            shared.commandToken = k.token;
            return;
        }
    MoveHighlightByKey(key);
}

void AddStep(const Text& dir, const Text& program, const Text& parameters)
{
    // Callers check stepCount against maxProcessSteps first; steps has 101 places, so the last
    // step lands in [100]. All three fields are set, which overwrites whatever a forgotten step
    // left there.
    ++processEditor.stepCount;
    ProcessStep& step = processEditor.steps[processEditor.stepCount];
    step.dir = dir.Slice(1, maxStepDirLength);
    step.program = program.Slice(1, maxProgramLength);
    step.parameters = parameters.Slice(1, maxParametersLength);
}

void ActOnToken(Text& key)
{
    // A reference, so an action may change it while it runs: the help page leaves it empty. The
    // else-if chain does not look at it again after a branch was taken. Quit and save have no
    // branch here; they end the loop in EditProcessSteps.
    const Text& token = shared.commandToken;
    if (token == enterToken) {
        PickEntry();
    } else if (token == allFilesToken) {
        shared.allFiles = !shared.allFiles;
        if (!ListDirectory())
            Beep();
        // The two listings differ in length, so the old position could lie past the end of the new
        // one.
        browser.cursorRow = 1;
        browser.topIndex = 0;
        DrawListing();
        WaitButtonsReleased();
    } else if (token == dosToken) {
        AddTypedCommand();
    } else if (token == driveToken) {
        SelectDrive();
    } else if (token == autoReloadToken) {
        processEditor.reload = !processEditor.reload;
        ShowProcessPanel();
        WaitButtonsReleased();
    } else if (token == helpToken) {
        ShowEditorHelp(key);
    } else if (token == forgetToken) {
        if (processEditor.stepCount > 0) {
            // Only the count drops; the record stays until AddStep reuses its place. At 0 the
            // panel goes back to the stored process and its reload setting.
            --processEditor.stepCount;
            ShowProcessPanel();
            WaitButtonsReleased();
        } else {
            Beep();
        }
    }
}

void StartEditor(int entryIndex)
{
    processEditor.entryIndex = entryIndex;
    processEditor.reload = shared.autoReload;
    processEditor.stepCount = 0;
    // Taken before ChangeDirectory below moves away, as StorePath and the way back both depend on
    // it.
    processEditor.startDir = GetDirectory(0);
    // Drops the aliases noted in an earlier edit, so that SaveProcess keeps just those picked in
    // this one.
    ForgetNotedAliases();

    browser.cursorRow = 1;
    browser.topIndex = 0;
    // From "C:\MENU" this keeps "C:\", and browseDrive below becomes "C:".
    browser.browseDir = processEditor.startDir.Slice(1, 3);
    ChangeDirectory(browser.browseDir);
    browser.browseDrive = browser.browseDir.Slice(1, 2);

    DrawFullBox(2);
    DrawButtons();
    DrawScrollBar();
    SetColours(7, 0);
    ShowProcessPanel();

    DrawDirectoryHeader();
    const bool listed = ListDirectory();
    for (ProcessStep& step : processEditor.steps)
        step = ProcessStep{};
    DrawListing();
    if (!listed)
        Beep();
}

}   // namespace

void EditProcess(int entryIndex)
{
    EditProcessSteps(entryIndex);
    // EditProcessSteps leaves noSaveToken after quitting and an empty token after saving.
    // SaveProcess itself returns at once when there are no steps.
    if (!(shared.commandToken == noSaveToken))
        SaveProcess(processEditor.entryIndex, processEditor.steps, processEditor.stepCount, processEditor.reload);
}

void EditProcessSteps(int entryIndex)
{
    StartEditor(entryIndex);

    do {
        HideCursor();
        Text key;
        AwaitEvent(key, WhileWaiting::nothing);
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        if (left)
            ClickInListing(key);
        // Comes after the click, because ClickInListing turns a scroll arrow into an Up or Down
        // key.
        if (!key.IsEmpty())
            MapKey(key);
        ActOnToken(key);
    } while (!(shared.commandToken == boxQuitToken) && !(shared.commandToken == saveToken));

    // SaveProcess opens the store by its bare name, so the menu directory must be current before
    // EditProcess calls it.
    ChangeDirectory(processEditor.startDir);
    shared.commandToken = shared.commandToken == boxQuitToken ? noSaveToken : Text();
    shared.allFiles = false;
}

void PickEntry()
{
    // In an empty listing topIndex 0 and cursorRow 1 give 1, which is above a listCount of 0.
    const int index = HighlightedIndex();
    // An empty listing (a drive's empty root) has nothing under the bar.
    if (index < 1 || index > browser.listCount) {
        WaitButtonsReleased();
        return;
    }
    // Refers into the shared listing, which EnterDirectory fills anew, so the record must not be
    // read after that call.
    const DirRecord& record = shared.dirListing.records[index];
    if ((DirAttribute(record) & attrDirectory) != 0) {
        EnterDirectory();
        WaitButtonsReleased();
        return;
    }

    const Text name = DirName(record);
    const int dot = ExtensionStart(name);
    const Text extension = name.Slice(dot, name.Length());
    // With 100 steps a pick is passed over without a prompt or a beep.
    if (processEditor.stepCount < maxProcessSteps) {
        if (extension == Text(".EXE") || extension == Text(".COM") || extension == Text(".BAT")) {
            // An empty or cancelled prompt still adds the program, just without parameters.
            const Text parameters = CommandPrompt();
            // Without CALL, a batch file started from another batch file does not return to it,
            // and the lines after it would not run.
            const Text program = extension == Text(".BAT") ? Text("CALL ") + name : name;
            NoteAliasInUse(name);
            AddStep(browser.browseDir, program, parameters);
            ShowProcessPanel();
        } else {
            Beep();
        }
    }
    WaitButtonsReleased();
}

void AddTypedCommand()
{
    if (processEditor.stepCount < maxProcessSteps) {
        const Text command = CommandPrompt();
        if (!command.IsEmpty() && !shared.inputCancelled) {
            // With no program name, the stored line is a space followed by the command.
            AddStep(browser.browseDir, Text(), command);
            ShowProcessPanel();
        }
    }
    WaitButtonsReleased();
}

void ShowProcessPanel()
{
    SetColours(14, 1);
    // Both words have the same width, so either title fully covers the other.
    WriteAt(50, 2, Text(processEditor.stepCount == 0 ? " Old" : " New") + " Execution Process: ");
    SetColours(14, 0);
    const Text description = Description(shared.entries[processEditor.entryIndex]);
    WriteAt(50, 4, description.Slice(1, 29));
    WriteAt(50, 5, description.Slice(30, 44));

    SetWindow(49, 6, 77, 21);
    SetColours(7, 1);
    ClearWindow();
    if (processEditor.stepCount == 0)
        ShowStoredProcess();
    else
        ShowNewSteps();
    // Tested after the process is shown, since ShowStoredProcess sets the value.
    if (!processEditor.reload)
        WriteLine(" Don't Reload QBK");
    SetWindow(1, 1, 80, 25);
}

Text CommandPrompt()
{
    Text result;
    SaveScreen(2);
    DrawMessageBox();
    SetColours(0, 7);
    WriteAt(21, 11, "  Please Enter the Command Line:      ");
    SetColours(7, 0);
    WriteAt(21, 14, SpaceRun(38));
    MoveCursor(21, 14);
    WaitButtonsReleased();
    InputField(result, commandLimit, commandWidth, shared.inputCancelled);
    HideCursor();
    // Typed blanks alone become empty here, which AddTypedCommand then refuses.
    result = TrimSpaces(result);
    RestoreScreen(2);
    return result;
}

void ShowEditorHelp(Text& key)
{
    static constexpr HelpRow rows[] = {
        {"F1", helpToken, "  Help Mode."},
        {"F2", saveToken, "  Save Exec Process."},
        {"F3", forgetToken, "  Forget Last Entry."},
        {"F4", driveToken, "  List Active Drives."},
        {"F5", allFilesToken, "  Toggle All Files Listing."},
        {"F6", dosToken, "  Enter Dos Command."},
        {"F7", autoReloadToken, "  Toggle Auto-Reload."},
        {},
        {"Escape", quitToken, "  Leave Edit Exec (No Changes)."},
        {"Enter", enterToken, "  Put A Program In The Exec."},
        // The second line of »Enter« has a key column only.
        {"", "", "  Or Change Directorys."},
        {},
        {"-", scrollBarUpText, "  Load Last Menu."},
        {"+", scrollBarDownText, "  Load Next Menu."},
        {"Up", scrollBarUpText, "  Move Highlight Bar Up."},
        {"Down", scrollBarDownText, "  Move Highlight Bar Down."},
        {"", "Left Button", "  Move Highlight Bar."},
    };
    ShowHelpBox(rows, sizeof rows / sizeof rows[0], key);
}
