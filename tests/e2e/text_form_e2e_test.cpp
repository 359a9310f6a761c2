// qbk --export and --import as an administrator runs them: the real starter,
// no terminal anywhere, on the demo menus.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/change_check.h"
#include "support/demo_menus.h"

namespace
{

class TextFormEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qbk-text-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    }

    // qbk with arguments in directory, standard input, output and error no
    // terminal; returns the exit code, with what it wrote in out and err.
    int Qbk(const std::string& directory, const std::string& arguments)
    {
        std::filesystem::create_directories(directory);
        const std::string command = "cd '" + directory + "' && env -u QBK_DRIVES '" QBK_BUILD_DIR "/qbk' " + arguments +
                                    " </dev/null >'" + top + "/out' 2>'" + top + "/err'";
        const int status = std::system(command.c_str());
        out = Read(top + "/out");
        err = Read(top + "/err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string top;
    std::string out;
    std::string err;
};

TEST_F(TextFormEndToEnd, ExportImportExportGivesTheSameText)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/first"));
    ASSERT_EQ(Qbk(top + "/first", "--export"), 0) << err;
    const std::string text = out;
    ASSERT_NE(text.find("name = \"MAIN\""), std::string::npos);

    ASSERT_EQ(Qbk(top + "/first", "--export '" + top + "/menus.toml'"), 0) << err;
    EXPECT_EQ(Read(top + "/menus.toml"), text);
    ASSERT_EQ(Qbk(top + "/second", "--import '" + top + "/menus.toml'"), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(Qbk(top + "/second", "--export"), 0) << err;
    EXPECT_EQ(out, text);
    // Both directories are compacted stores behind the same menus, byte for byte.
    DirectorySnapshot first = SnapshotDirectory(top + "/first");
    first.erase("NOTES.TXT");
    first.erase(".qbk-demo");
    EXPECT_EQ(SnapshotDirectory(top + "/second"), first);
}

TEST_F(TextFormEndToEnd, AFaultyFileIsRefusedWithExitCode2AndNothingWritten)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    const DirectorySnapshot before = SnapshotDirectory(top + "/menus");
    std::ofstream(top + "/bad.toml") << "[[menu]]\nname = \"MAIN\"\ntitle = \"Fine\"\n"
                                        "[[menu.entry]]\ndescription = \"Fine\"\nrun = [\" ok\"]\n"
                                        "[[menu]]\nname = \"TWO\"\ntitle = \"T\"\nextra = true\n";
    EXPECT_EQ(Qbk(top + "/menus", "--import ../bad.toml"), 2);
    EXPECT_EQ(err, "../bad.toml:10:1: unknown key \"extra\" in a menu\n");
    EXPECT_EQ(SnapshotDirectory(top + "/menus"), before);

    EXPECT_EQ(Qbk(top + "/menus", "--import ../missing.toml"), 2);
    EXPECT_EQ(err, "qbk: cannot read ../missing.toml: No such file or directory\n");
    EXPECT_EQ(Qbk(top + "/menus", "--import"), 2);
    EXPECT_EQ(err, "qbk: --import takes one FILE\n");
    EXPECT_EQ(SnapshotDirectory(top + "/menus"), before);
}

}   // namespace
