/*
 * Gives each test a freshly reset program, a scripted host and a temporary directory mapped as
 * drive C:, and takes them away again afterwards. The screen readers look straight at the video
 * memory of the test's own process, while RunProgram hands the work to a child and returns a copy
 * of what it left. The host file helpers work beside the shell and make it forget what it had
 * read, so a test can lay out files between steps.
 */
#include "support/machine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/drives.h"
#include "machine/machine.h"
#include "menus/disk_view.h"
#include "shell/all_state.h"

// ---- The fixture ----

void MachineTest::SetUp()
{
    InstallBackend(host);
    ResetAllState();
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a string
    // constant.
    char pattern[] = "/tmp/qbk-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr) << "cannot make a temporary directory";
    driveDirectory = made;
    MapDrive('C', driveDirectory.c_str());
}

void MachineTest::TearDown()
{
    ResetAllState();   // closes what the test left open before its files go
    // Still empty when SetUp failed to make a directory, and then there is nothing to remove.
    if (!driveDirectory.empty()) {
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(driveDirectory, ignored);
    }
}

void MachineTest::PressKeys(std::string_view keys)
{
    host.Keys(keys);
}

std::string MachineTest::ScreenRow(int row) const
{
    std::string text;
    if (row < 1 || row > pageRows)
        return text;
    for (int column = 1; column <= pageColumns; ++column)
        text += static_cast<char>(ScreenChar(column, row));
    return text;
}

std::uint8_t MachineTest::ScreenChar(int column, int row) const
{
    if (column < 1 || column > pageColumns || row < 1 || row > pageRows)
        return 0;
    // The shown page is looked up again on each call, so a change of video mode or page between
    // two reads is followed.
    return ShownTextPage()[((row - 1) * pageColumns + column - 1) * 2];
}

std::uint8_t MachineTest::ScreenAttr(int column, int row) const
{
    if (column < 1 || column > pageColumns || row < 1 || row > pageRows)
        return 0;
    return ShownTextPage()[((row - 1) * pageColumns + column - 1) * 2 + 1];
}

// The child works on a forked copy of host, so keys it takes are not taken from the test's script.
// Files it writes on drive C: do stay.
ProgramResult MachineTest::RunProgram(const std::function<void()>& program)
{
    return RunInChild(host, program);
}

// ---- Host files ----

// A file a test writes is what the shell finds at its start, not another shell's
// change under its feet: what the shell read before is forgotten.
void WriteHostFile(const std::string& directory, const std::string& name, std::string_view bytes)
{
    std::ofstream file(directory + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ForgetDiskView();
}

std::string ReadHostFile(const std::string& directory, const std::string& name)
{
    std::ifstream file(directory + "/" + name, std::ios::binary);
    if (!file)
        return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
