// The shell's test bench: clean state, a scripted host, an empty temp directory
// as drive C:, menus written on the host, and runs of the whole program in a
// child process whose final screen, exit code and output come back.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "screens/main_layout.h"
#include "shell/all_state.h"
#include "shell/startup.h"
#include "support/child_run.h"
#include "support/menu_directory.h"

// The text page as a run left it.
struct ScreenPicture
{
    std::string cells = std::string(4000, '\0');

    std::uint8_t Char(int column, int row) const
    {
        return static_cast<std::uint8_t>(cells[((row - 1) * 80 + column - 1) * 2]);
    }
    std::uint8_t Attr(int column, int row) const
    {
        return static_cast<std::uint8_t>(cells[((row - 1) * 80 + column - 1) * 2 + 1]);
    }
    // Columns from..to of a row as code page 437 bytes.
    std::string Text(int row, int from = 1, int to = 80) const
    {
        std::string text;
        for (int column = from; column <= to; ++column)
            text += static_cast<char>(Char(column, row));
        return text;
    }
    bool Blank() const
    {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                if (Char(column, row) != ' ' || Attr(column, row) != 0x07)
                    return false;
        return true;
    }
};

constexpr std::uint8_t currentEntryAttr = 0x30;   // black on cyan
constexpr std::uint8_t currentNameAttr = 0x40;    // black on red
// Start-up parks the mouse and waits for its buttons, so clicks come after it.
constexpr int startUpMs = 100;

struct ProgramRun
{
    int exitCode = -1;
    ScreenPicture screen;
    std::string output;
    std::vector<HeardTone> tones;

    // The tones of hz heard, however long.
    int TonesOf(unsigned hz) const
    {
        int count = 0;
        for (const HeardTone& tone : tones)
            count += tone.hz == hz ? 1 : 0;
        return count;
    }
};

inline ScreenPicture VideoPicture()
{
    ScreenPicture picture;
    std::memcpy(picture.cells.data(), MemoryAt(colourTextSegment, 0), 4000);
    return picture;
}

class ShellTest : public MenuDirectoryTest
{
protected:
    ShellTest() : MenuDirectoryTest("/tmp/qbk-shell-test-XXXXXX") {}

    void SetUp() override
    {
        ResetAllState();
        ResetConsole();
        ResetKeyboard();
        InstallBackend(host);
        MenuDirectoryTest::SetUp();
        if (HasFatalFailure())
            return;
        MapDrive('C', directory.c_str());
        DosSetDrive(2);
    }

    // A menu of count entries named "<prefix> n", all running the same process.
    void WriteNumberedMenu(const std::string& name, int count, const std::string& prefix = "Entry")
    {
        std::vector<MenuEntryBytes> entries;
        for (int n = 1; n <= count; ++n)
            entries.push_back({prefix + " " + std::to_string(n), 0});
        WriteMenu(name, name + " title", entries);
    }

    std::string HostFile(const std::string& name) const { return ReadHostFile(directory + "/" + name); }
    bool HostFileExists(const std::string& name) const { return std::filesystem::exists(directory + "/" + name); }

    // Runs program in a child with this host and its script. The screen is the text
    // page at the moment the child ended (by exit or with its script used up).
    ProgramRun Run(const std::function<void()>& program)
    {
        const ProgramResult result = RunInChild(host, program);
        ProgramRun run;
        run.exitCode = result.exitCode;
        if (result.page.size() == run.screen.cells.size())
            run.screen.cells = result.page;
        run.output = result.output;
        run.tones = result.tones;
        return run;
    }

    // The whole program with these command-line arguments.
    ProgramRun RunShellWith(const std::vector<std::string>& arguments = {})
    {
        return Run([arguments] {
            std::vector<std::string> words = {"qbkshell"};
            words.insert(words.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            SetCommandLine(static_cast<int>(argv.size()), argv.data());
            RunShell();
        });
    }

    // The list row whose description is highlighted, 0 for none.
    static int HighlightedRow(const ScreenPicture& screen)
    {
        for (int row = listTopRow; row <= listBottomRow; ++row)
            if (screen.Attr(listFirstColumn + 5, row) == currentEntryAttr)
                return row;
        return 0;
    }

    // The catalogue slot drawn highlighted, 0 for none. Looked for at the name's
    // second character, away from where the clicks leave the mouse pointer.
    static int HighlightedSlot(const ScreenPicture& screen)
    {
        for (int slot = 1; slot <= catalogueSlots; ++slot)
            if (screen.Attr(CatalogueSlotColumn(slot) + 2, CatalogueSlotRow(slot)) == currentNameAttr)
                return slot;
        return 0;
    }

    static std::string Title(const ScreenPicture& screen)
    {
        return screen.Text(titleRow, titleColumn, titleColumn + titleWidth - 1);
    }

    // A fresh host for the next run of a table of cases.
    void NewHost()
    {
        host = ScriptedBackend();
        InstallBackend(host);
    }

    ScriptedBackend host;
};
