// The base of the fixtures that give the shell a host directory of its own: made
// fresh before each test (with any more the test asks for), removed with all
// that is in it after the test, and the writers of its menu files and store.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/menu_bytes.h"

class MenuDirectoryTest : public testing::Test
{
protected:
    // namePattern: a path ending in XXXXXX, made unique for each directory.
    explicit MenuDirectoryTest(const char* namePattern) : pattern(namePattern) {}

    void SetUp() override
    {
        directory = MakeHostDirectory();
        ASSERT_FALSE(directory.empty()) << "cannot make a temporary directory";
    }

    void TearDown() override
    {
        for (const std::string& made : madeDirectories) {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        }
        madeDirectories.clear();
    }

    // Another fresh directory, removed with the first; empty when none could be made.
    std::string MakeHostDirectory()
    {
        std::string name = pattern;
        if (mkdtemp(name.data()) == nullptr)
            return std::string();
        madeDirectories.push_back(name);
        return name;
    }

    void WriteMenu(const std::string& name, const std::string& title, const std::vector<MenuEntryBytes>& entries) const
    {
        WriteHostFile(directory + "/" + name + ".MNU", MenuFileBytes(title, entries));
    }

    void WriteStore(const StoreBytes& store) const { WriteHostFile(directory + "/QBK72.DAT", store.bytes); }

    std::string directory;

private:
    std::string pattern;
    std::vector<std::string> madeDirectories;
};
