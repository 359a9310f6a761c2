// An export while another shell changes the menus: the other shell's change
// lands between any two DOS calls of the reading, and the text is still of
// one state, the one before or the one after, never a mix of both.
#include "textform/menu_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

// Each entry's description and its process name the state, and the second
// state's store starts with a dead process, so a menu of one state read with
// the store of the other pairs entries with pieces of other lines.
DirectorySnapshot State(const std::string& name, bool deadFirst)
{
    StoreBytes store;
    if (deadFirst)
        store.Add({" dead dead dead"});
    DirectorySnapshot files;
    for (const std::string menu : {"MAIN", "OTHER"}) {
        std::vector<MenuEntryBytes> entries;
        for (int n = 1; n <= 3; ++n) {
            const std::string entry = menu + " " + name + " " + std::to_string(n);
            entries.push_back({entry, store.Add({" echo " + entry})});
        }
        files[menu + ".MNU"] = MenuFileBytes(menu + " " + name, entries);
    }
    files["QBK72.DAT"] = store.bytes;
    return files;
}

// As another shell's change puts them: each file written aside, then renamed
// over the old one.
void PutInPlace(const std::string& directory, const DirectorySnapshot& files)
{
    for (const auto& [name, bytes] : files) {
        const std::string aside = directory + "/.aside";
        std::ofstream(aside, std::ios::binary) << bytes;
        std::rename(aside.c_str(), (directory + "/" + name).c_str());
    }
}

class ConfirmedReadingTest : public ShellTest
{
protected:
    // The text of state alone.
    std::string TextOf(const DirectorySnapshot& state)
    {
        RestoreDirectory(directory, state);
        std::string text;
        AppendMenusText(text);
        return text;
    }
};

TEST_F(ConfirmedReadingTest, AnExportIsOfOneStateWhereverAnotherShellsChangeLands)
{
    const DirectorySnapshot before = State("A", false);
    const DirectorySnapshot after = State("B", true);
    const std::string textBefore = TextOf(before);
    const std::string textAfter = TextOf(after);
    ASSERT_NE(textBefore, textAfter);
    const int start = host.DosCalls();
    TextOf(before);
    const int readingCalls = host.DosCalls() - start;

    int mixedUnconfirmed = 0;
    for (int at = 1; at <= readingCalls; ++at) {
        SCOPED_TRACE("the change lands at DOS call " + std::to_string(at));
        for (const bool confirmed : {false, true}) {
            RestoreDirectory(directory, before);
            const int first = host.DosCalls();
            const std::string folder = directory;
            host.atDosCall = [first, at, folder, &after](int n) {
                if (n == first + at)
                    PutInPlace(folder, after);
            };
            std::string text;
            if (confirmed)
                AppendConfirmedMenusText(text);
            else
                AppendMenusText(text);
            host.atDosCall = nullptr;
            const bool oneState = text == textBefore || text == textAfter;
            if (confirmed) {
                EXPECT_TRUE(oneState) << text;
            } else if (!oneState) {
                ++mixedUnconfirmed;
            }
        }
    }
    // The change landed inside the reading: read once, unconfirmed, some of
    // these exports mixed the two states.
    EXPECT_GT(mixedUnconfirmed, 0);
}

// A launch reads the entry's menu and then its process from the store: the
// change lands between any two DOS calls from Enter on, and the batch starts
// the process of the entry it names, or the shell shows the menus as they are
// now and launches nothing.
TEST_F(ConfirmedReadingTest, ALaunchRunsTheProcessOfTheEntryItNamesWhereverAnotherShellsChangeLands)
{
    const DirectorySnapshot before = State("A", false);
    const DirectorySnapshot after = State("B", true);
    int launched = 0;
    int refused = 0;
    for (int at = 1; at <= 40; ++at) {
        SCOPED_TRACE("the change lands at DOS call " + std::to_string(at) + " after Enter");
        RestoreDirectory(directory, before);
        std::filesystem::remove(directory + "/RN.BAT");
        NewHost();
        const std::string folder = directory;
        ScriptedBackend* backend = &host;
        host.Pause(startUpMs).Do([backend, at, folder, &after] {
            const int armed = backend->DosCalls();
            backend->atDosCall = [armed, at, folder, &after](int n) {
                if (n == armed + at)
                    PutInPlace(folder, after);
            };
        });
        host.Keys("{Enter}");
        const ProgramRun run = RunShellWith({"MAIN"});
        if (run.exitCode == scriptUsedUpExitCode) {
            ++refused;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0);
        ++launched;
        const std::string batch = HostFile("RN.BAT");
        const bool a = batch.find("Loading MAIN A 1\r\n echo MAIN A 1\r\n") != std::string::npos;
        const bool b = batch.find("Loading MAIN B 1\r\n echo MAIN B 1\r\n") != std::string::npos;
        EXPECT_TRUE(a || b) << batch;
    }
    EXPECT_GT(launched, 0);
}

}   // namespace
