// The ground of the tests that start the real programs in a terminal: a fresh
// menu directory with one menu, ALPHA ("Alpha menu"), whose entries all run
// " true", and the start of a program on it with drive C: that directory.
#pragma once

#include <string>
#include <vector>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

class AlphaMenuTest : public MenuDirectoryTest
{
protected:
    AlphaMenuTest(const char* namePattern, std::vector<std::string> entryTitles)
        : MenuDirectoryTest(namePattern), titles(std::move(entryTitles))
    {}

    void SetUp() override
    {
        MenuDirectoryTest::SetUp();
        if (HasFatalFailure())
            return;
        StoreBytes store;
        const auto process = store.Add({" true"});
        std::vector<MenuEntryBytes> entries;
        for (const std::string& title : titles)
            entries.push_back({title, process});
        WriteMenu("ALPHA", "Alpha menu", entries);
        WriteStore(store);
    }

    // Starts program in terminal with arguments, in the directory, as drive C:.
    bool StartIn(PtyTerminal& terminal, const char* program, PtyOptions options,
                 const std::vector<std::string>& arguments = {"ALPHA"}) const
    {
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return terminal.Start(ProgramPath(program), arguments, options);
    }

private:
    std::vector<std::string> titles;
};
