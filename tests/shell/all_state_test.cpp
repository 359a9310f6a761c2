// One reset for the whole program: every layer's state, dirtied as a run
// leaves it, is back at its start values after ResetAllState.
#include "shell/all_state.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/dos_state.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "editing/editing_state.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "process/file_browser.h"
#include "process/process_editor.h"
#include "state/shared_state.h"
#include "support/machine_fixture.h"
#include "support/menu_bytes.h"

namespace
{

void IgnoreText(const char*, int) {}

class AllStateTest : public MachineTest
{
};

TEST_F(AllStateTest, EveryLayerIsBackAtItsStartValues)
{
    // The DOS layer and its run time: a second drive current, a command line,
    // a name looked up through the stamp cache, a change open.
    MapDrive('D', DriveDirectory().c_str());
    DosSetDrive(3);
    dos.paramCount = 2;
    WriteHostFile(DriveDirectory(), "lower.txt", "x");
    StampOfDosFile(Text("LOWER.TXT"));
    ASSERT_NE(dos.stamps.next, 0u) << "the lookup went through the cache";
    BindStandardOutput(IgnoreText);
    Write(Text("held"));
    // A change refused for a link it would replace, to be told later; the
    // next change left open.
    std::filesystem::create_directory(DriveDirectory() + "/SHARED");
    WriteHostFile(DriveDirectory() + "/SHARED", "LINKED.MNU", "shared");
    std::filesystem::create_symlink("SHARED/LINKED.MNU", DriveDirectory() + "/LINKED.MNU");
    OpenFileChange();
    ASSERT_EQ(DosErase(Text("LINKED.MNU")), 0);
    ASSERT_EQ(CloseFileChange(), 0);
    ASSERT_TRUE(TryOpenFileChange(0));

    // The menus' reading of the disk, made stale by another writer.
    WriteHostFile(DriveDirectory(), "MAIN.MNU", MenuFileBytes("Main", {{"One", 0}}));
    shared.menuCount = 1;
    LoadMenu(Text("MAIN"));
    std::ofstream(DriveDirectory() + "/MAIN.MNU", std::ios::binary) << MenuFileBytes("Main changed", {{"One", 0}});
    ASSERT_FALSE(DiskViewIsCurrent());

    // The console, the program's key queue, and every layer above.
    console.currentAttr = 0x4F;
    console.windowTopLeft = {5, 5};
    KeyEvent event;
    SetEventWord(event.kind, keyEventKind);
    ASSERT_TRUE(PutKeyEvent(event));
    shared.entryCount = 9;
    browser.listCount = 12;
    processEditor.stepCount = 4;
    editing.panelEntry = 7;
    editing.tagLost = true;
    editing.tagLostMenu = Text("MAIN");

    ResetAllState();

    EXPECT_EQ(standardOutput.device, nullptr);
    EXPECT_EQ(standardOutput.pending, 0);
    EXPECT_TRUE(dos.root[4].empty()) << "D: unmapped";
    EXPECT_EQ(dos.currentDrive, 3);
    EXPECT_EQ(dos.paramCount, 0);
    EXPECT_EQ(dos.stamps.next, 0u);
    for (const StampLookup& lookup : dos.stamps.lookups)
        EXPECT_TRUE(lookup.hostDirectory.empty());
    EXPECT_FALSE(FileChangeIsOpen());
    EXPECT_TRUE(TakeRefusedLink().IsEmpty()) << "nothing left to tell";
    EXPECT_TRUE(DiskViewIsCurrent()) << "nothing read, so nothing stale";
    EXPECT_EQ(console.currentAttr, 0x07);
    EXPECT_EQ(console.windowTopLeft.column, 0);
    EXPECT_EQ(keyboard.queue.pending, 0);
    EXPECT_EQ(shared.entryCount, 0);
    EXPECT_EQ(browser.listCount, 0);
    EXPECT_EQ(processEditor.stepCount, 0);
    EXPECT_EQ(editing.panelEntry, 0);
    EXPECT_FALSE(editing.tagLost);
    EXPECT_TRUE(editing.tagLostMenu.IsEmpty());
}

// A stop names the write whose bytes could not be passed on, whichever
// operation found it; after a reset that is forgotten, and a failing rename
// is reported as the rename.
TEST_F(AllStateTest, TheRunTimeForgetsAFailedWriteOnReset)
{
    const ProgramResult run = RunProgram([this] {
        ByteFile file;
        AssignFile(file, Text("DATA.BIN"));
        RewriteFile(file);
        WriteByte(file, 1);
        host.FailDosCallAfter(0, 29);
        EXPECT_NE(TryCloseFile(file), 0);
        ResetAllState();
        MapDrive('C', DriveDirectory().c_str());
        ByteFile missing;
        AssignFile(missing, Text("NONE.BIN"));
        RenameFile(missing, Text("OTHER.BIN"));
    });
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("Runtime error 2 at Rename NONE.BIN."), std::string::npos) << run.output;
}

}   // namespace
