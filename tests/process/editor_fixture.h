// The bench of the process editor and its browser: the machine fixture's drive
// C: as the menu directory, a second empty host directory as drive D:, the
// screen layer started, and host files made with the times and modes a
// listing shows.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "machine/machine.h"
#include "menus/dir_listing.h"
#include "process/file_browser.h"
#include "state/shared_state.h"
#include "support/machine_fixture.h"

class EditorTest : public MachineTest
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        char pattern[] = "/tmp/qbk-drive-d-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        otherDrive = made;
        MapDrive('D', otherDrive.c_str());
        StartConsoleLayer();
    }

    void TearDown() override
    {
        MachineTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(otherDrive, ignored);
    }

    // A fresh host and screen layer for the next case of a table; the drives and
    // their current directories stay as they are.
    void NewHost()
    {
        host = ScriptedBackend();
        InstallBackend(host);
        ResetConsole();
        ResetKeyboard();
        StartConsoleLayer();
    }

    // Host paths of drive C: ("C/...") or D: ("D/..."), e.g. Host("D/SUB/A.EXE").
    std::string Host(const std::string& path) const
    {
        const std::string& root = path[0] == 'C' ? DriveDirectory() : otherDrive;
        return path.size() <= 2 ? root : root + "/" + path.substr(2);
    }

    void MakeDirectory(const std::string& path) const { std::filesystem::create_directories(Host(path)); }

    void MakeFile(const std::string& path, const std::string& bytes = "x") const
    {
        const std::string host = Host(path);
        ::WriteHostFile(host.substr(0, host.rfind('/')), host.substr(host.rfind('/') + 1), bytes);
    }

    // An executable host file, as a script or a program would be.
    void MakeProgram(const std::string& path, const std::string& bytes = "#!/bin/sh\n") const
    {
        MakeFile(path, bytes);
        chmod(Host(path).c_str(), 0755);
    }

    // The host's modification time, given in local time.
    void SetModified(const std::string& path, int year, int month, int day, int hour, int minute) const
    {
        std::tm local = {};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_isdst = -1;
        const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
        utimensat(AT_FDCWD, Host(path).c_str(), times, 0);
    }

    // Lists a directory the way the editor does on entering it, and draws it.
    void BrowseAt(const char* dir)
    {
        browser.browseDir = Text(dir);
        browser.browseDrive = browser.browseDir.Slice(1, 2);
        browser.cursorRow = 1;
        browser.topIndex = 0;
        ASSERT_EQ(TryChangeDirectory(Text(dir)), 0) << dir;
        ASSERT_TRUE(ListDirectory()) << dir;
        DrawDirectoryHeader();
        DrawListing();
    }

    // Puts the bar on entry index by moving it there.
    void HighlightEntry(int index)
    {
        while (HighlightedIndex() < index)
            MoveHighlightDown();
        while (HighlightedIndex() > index)
            MoveHighlightUp();
    }

    int FindListed(const std::string& name) const
    {
        for (int i = 1; i <= browser.listCount; ++i)
            if (DirName(shared.dirListing.records[i]).View() == name)
                return i;
        return 0;
    }

    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (int i = 1; i <= browser.listCount; ++i)
            names.emplace_back(DirName(shared.dirListing.records[i]).View());
        return names;
    }

    // Columns from..to of a screen row.
    std::string ScreenText(int row, int from, int to) const { return ScreenRow(row).substr(from - 1, to - from + 1); }

    // The 41 columns of a listing row, window row 1..19.
    std::string ListingRow(int windowRow) const { return ScreenText(windowRow + 3, 4, 44); }

    int BeepCount() const
    {
        int beeps = 0;
        for (const HeardTone& tone : host.Tones())
            if (tone.hz == 500)
                ++beeps;
        return beeps;
    }

    std::string otherDrive;
};

using Names = std::vector<std::string>;
