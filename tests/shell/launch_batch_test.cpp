// RN.BAT byte for byte: the entry's process between the echo lines and the
// restart lines, the no-reload line, the failures that stop the launch, and the
// good-bye batch.
#include "shell/launch_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "dos/batch_folder.h"
#include "dos/runtime.h"
#include "hosts/host_programs.h"
#include "menus/catalogue.h"
#include "menus/data_fixture.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "state/shared_state.h"

namespace
{

// A dead process at 0, the processes the cases launch behind it.
const std::string store = std::string("OLD\x01\x02\x01")   // 0
                          + "\x02\x01"                     // 6: nothing but the end
                          + "C:\x01"
                            "CD \\UTIL\x01"
                            "EDIT.COM A.TXT\x01"
                            " DIR\x01\x02\x01"   // 8
                          + "C:\x01\x04\x01"
                            "GAME.EXE \x01\x02\x01"            // 42: no reload, marker inside
                          + "CD\\\x01\x02\x01"                 // 59
                          + "run-the-entry arg\x01\x02\x01";   // 65

class LaunchBatchTest : public DataTest
{
protected:
    // The menu MAIN in C:\MENUS, made current, with one entry per offset.
    void SetUpMenus(const std::string& description, std::int32_t offset)
    {
        std::filesystem::create_directory(HostPath("MENUS"));
        WriteHostFile("MENUS/ALPHA.MNU", MenuRecord("Alpha"));
        WriteHostFile("MENUS/MAIN.MNU", MenuRecord("Main") + MenuRecord("First", 0) + MenuRecord(description, offset));
        WriteHostFile("MENUS/QBK72.DAT", store);
        ASSERT_EQ(TryChangeDirectory(Text("\\MENUS")), 0);
        ScanMenuCatalogue();
        shared.catalogueRow = 2;
        LoadMenu(CurrentMenuName());
        shared.entryRow = 2;
    }
};

TEST_F(LaunchBatchTest, WritesTheProcessBetweenTheEchoAndTheRestartLines)
{
    struct LaunchCase
    {
        const char* description;
        std::int32_t offset;
        std::string expected;
        bool autoReloadAfter;
    };
    const LaunchCase cases[] = {
        {"Only the end line", 6, "@ECHO OFF\r\nECHO Loading Only the end line\r\nC:\r\nCD\\ \r\nQbk MAIN\r\n", true},
        {"Editor", 8,
         "@ECHO OFF\r\nECHO Loading Editor\r\nC:\r\nCD \\UTIL\r\nEDIT.COM A.TXT\r\n DIR\r\n"
         "C:\r\nCD\\ \r\nQbk MAIN\r\n",
         true},
        {"Game", 42, "@ECHO OFF\r\nECHO Loading Game\r\nC:\r\nGAME.EXE \r\n", false},
        {"", 59, "@ECHO OFF\r\nECHO Loading \r\nCD\\\r\nC:\r\nCD\\ \r\nQbk MAIN\r\n", true},
        {"Dead", 0, "@ECHO OFF\r\nECHO Loading Dead\r\nOLD\r\nC:\r\nCD\\ \r\nQbk MAIN\r\n", true},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.offset);
        ResetSharedState();
        ASSERT_EQ(TryChangeDirectory(Text("\\")), 0);
        std::filesystem::remove_all(HostPath("MENUS"));
        SetUpMenus(c.description, c.offset);
        WriteHostFile("MENUS/RN.BAT", std::string(500, 'x'));

        WriteLaunchBatch();

        EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"), c.expected);
        EXPECT_EQ(shared.autoReload, c.autoReloadAfter);
    }
}

TEST_F(LaunchBatchTest, AFullLengthStoreLineKeepsItsLineEnd)
{
    SetUpMenus("Long", 100);
    const std::string line(255, 'L');
    WriteHostFile("MENUS/QBK72.DAT", std::string(100, '\x02') + line + "\x01\x04\x01\x02\x01");

    WriteLaunchBatch();

    EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"), "@ECHO OFF\r\nECHO Loading Long\r\n" + line + "\r\n");
}

// A menu or store made by hand may hold CR or LF inside a text: each would end
// the batch line there and hand the rest to the host as a command of its own.
TEST_F(LaunchBatchTest, LineBreaksInsideATextBecomeSpacesAndNothingElseChanges)
{
    SetUpMenus("lf\ntouch INJ", 100);
    WriteHostFile("MENUS/QBK72.DAT", std::string(100, '\x02') + "RUN a\r\nrm x\rB > < | & % \" ^ \x1b]2;t\x07\x01"
                                                                "\n\x01\x04\x01\x02\x01");

    WriteLaunchBatch();

    EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"),
              "@ECHO OFF\r\nECHO Loading lf touch INJ\r\nRUN a  rm x B > < | & % \" ^ \x1b]2;t\x07\r\n \r\n");
}

// DOS would redirect, pipe and expand in the loading line as in any other: a
// description "Tom > out.txt" would make OUT.TXT. Only that line is made inert;
// the process lines stay as stored, since they are commands.
TEST_F(LaunchBatchTest, TheLoadingLineWritesRedirectionPipeAndPercentSignsInert)
{
    struct InertCase
    {
        const char* description;
        std::string echoed;
    };
    const InertCase cases[] = {
        {"Tom > out.txt | more %PATH%", "Tom \xAF out.txt \xB3 more %%PATH%%"},
        {"<in >>log %1 100%", "\xAEin \xAF\xAFlog %%1 100%%"},
        {"plain & \"quoted\" ^", "plain & \"quoted\" ^"},
    };
    for (const InertCase& c : cases) {
        SCOPED_TRACE(c.description);
        ResetSharedState();
        ASSERT_EQ(TryChangeDirectory(Text("\\")), 0);
        std::filesystem::remove_all(HostPath("MENUS"));
        SetUpMenus(c.description, 100);
        WriteHostFile("MENUS/QBK72.DAT", std::string(100, '\x02') + "TYPE A > B | MORE %1\x01\x04\x01\x02\x01");

        WriteLaunchBatch();

        EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"),
                  "@ECHO OFF\r\nECHO Loading " + c.echoed + "\r\nTYPE A > B | MORE %1\r\n");
    }
}

// Stands in for the host's programs while the batch runs: what it was asked to run.
class RecordingPrograms : public HostPrograms
{
public:
    std::vector<std::string> lines;

    LaunchResult RunProgram(const char* hostPath, const Text[], int) override
    {
        lines.push_back(std::string("program ") + hostPath);
        return Started();
    }
    LaunchResult RunCommandLine(const Text& line) override
    {
        lines.emplace_back(line.View());
        return Started();
    }

private:
    static LaunchResult Started()
    {
        LaunchResult result;
        result.started = true;
        return result;
    }
};

// Whatever byte a description holds, the batch the shell writes runs to its end
// in the starter's interpreter: the entry's command runs, the shell comes back,
// and the loading line neither ends the batch (1Ah) nor breaks, redirects, pipes
// or expands anything.
TEST_F(LaunchBatchTest, NoByteOfADescriptionEndsOrDrivesTheBatch)
{
    RecordingPrograms programs;
    InstallHostPrograms(&programs);
    const int savedOut = dup(1);
    const int none = open("/dev/null", O_WRONLY);
    ASSERT_GE(savedOut, 0);
    ASSERT_GE(none, 0);
    for (int byte = 0; byte <= 255; ++byte) {
        SCOPED_TRACE(byte);
        ResetSharedState();
        ASSERT_EQ(TryChangeDirectory(Text("\\")), 0);
        std::filesystem::remove_all(HostPath("MENUS"));
        SetUpMenus(std::string("Next ") + static_cast<char>(byte) + " page", 65);
        WriteLaunchBatch();
        const std::string batch = ReadHostFile("MENUS/RN.BAT");
        const std::string loading = batch.substr(0, batch.find("\r\nrun-the-entry"));
        ASSERT_EQ(loading.rfind("@ECHO OFF\r\nECHO Loading Next ", 0), 0u);
        for (char c : loading.substr(std::string("@ECHO OFF\r\n").size()))
            EXPECT_TRUE(c != '\r' && c != '\n' && c != '\x1a' && c != '<' && c != '>' && c != '|') << loading;

        programs.lines.clear();
        ResetBatchRun();
        BatchParameters parameters = MakeBatchParameters("RN", Text());
        dup2(none, 1);   // the loading line's echo
        const bool ran = RunBatch("RN.BAT", parameters);
        dup2(savedOut, 1);
        EXPECT_TRUE(ran);
        EXPECT_EQ(programs.lines, std::vector<std::string>{"run-the-entry arg"});
        EXPECT_TRUE(batchRun.restartRequested);
        EXPECT_EQ(batchRun.restartMenu.View(), "MAIN");
    }
    close(none);
    close(savedOut);
    InstallHostPrograms(nullptr);
    ASSERT_EQ(TryChangeDirectory(Text("\\")), 0);
}

TEST_F(LaunchBatchTest, AProcessLongerThanTheEditorWritesIsCopiedWhole)
{
    SetUpMenus("Long", 0);
    std::string bytes;
    std::string lines;
    for (int i = 1; i <= maxProcessLines + 5; ++i) {
        bytes += "L" + std::to_string(i) + "\x01";
        lines += "L" + std::to_string(i) + "\r\n";
    }
    WriteHostFile("MENUS/QBK72.DAT", bytes + "\x04\x01\x02\x01");

    WriteLaunchBatch();

    EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"), "@ECHO OFF\r\nECHO Loading Long\r\n" + lines);
    EXPECT_FALSE(shared.autoReload);
}

TEST_F(LaunchBatchTest, AStoreThatCannotBeReadToTheEndLineStopsTheProgram)
{
    struct FailCase
    {
        const char* what;
        std::int32_t offset;
        bool removeStore;
        int code;
    };
    constexpr FailCase cases[] = {
        {"offset past the end", 1000, false, 100},
        {"process cut short", 10, false, 100},
        {"no store", 6, true, dosFileNotFound},
    };
    SetUpMenus("Broken", 0);
    WriteHostFile("MENUS/QBK72.DAT", store.substr(0, 20));
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetProcessOffset(shared.entries[2], c.offset);
        if (c.removeStore)
            std::filesystem::remove(HostPath("MENUS/QBK72.DAT"));
        const ProgramResult result = RunProgram([] { WriteLaunchBatch(); });
        EXPECT_EQ(result.exitCode, c.code);
        EXPECT_EQ(result.output.rfind("Runtime error " + std::to_string(c.code) + " at ", 0), 0u) << result.output;
    }
}

TEST_F(LaunchBatchTest, GoodbyeIsTheSameThreeLinesWhateverTheMenu)
{
    SetUpMenus("Whatever", 8);
    WriteHostFile("MENUS/RN.BAT", std::string(500, 'x'));
    shared.autoReload = false;

    WriteGoodbyeBatch();

    EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"), "@ECHO OFF\r\nCD\\\r\nECHO GoodBye.\r\n");
}

TEST_F(LaunchBatchTest, GoodbyeThatCannotBeWrittenIsNotReported)
{
    SetUpMenus("Whatever", 8);
    std::filesystem::create_directory(HostPath("MENUS/RN.BAT"));   // nothing can replace a directory

    const ProgramResult result = RunProgram([] { WriteGoodbyeBatch(); });

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "");
}

// Whoever may write the menu directory could put a link named RN.BAT to a file
// of the user's: the shell replaces the link, and the file stays as it was.
TEST_F(LaunchBatchTest, ABatchIsNeverWrittenThroughALink)
{
    SetUpMenus("Editor", 8);
    WriteHostFile("victim", "the user's own file");
    std::filesystem::create_symlink(HostPath("victim"), HostPath("MENUS/RN.BAT"));

    WriteGoodbyeBatch();

    EXPECT_EQ(ReadHostFile("victim"), "the user's own file");
    EXPECT_FALSE(std::filesystem::is_symlink(HostPath("MENUS/RN.BAT")));
    EXPECT_EQ(ReadHostFile("MENUS/RN.BAT"), "@ECHO OFF\r\nCD\\\r\nECHO GoodBye.\r\n");

    std::filesystem::remove(HostPath("MENUS/RN.BAT"));
    std::filesystem::create_symlink(HostPath("victim"), HostPath("MENUS/rn.bat"));
    WriteLaunchBatch();

    EXPECT_EQ(ReadHostFile("victim"), "the user's own file");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(HostPath("MENUS/rn.bat"))));
    EXPECT_EQ(ReadHostFile("MENUS/rn.bat").rfind("@ECHO OFF\r\nECHO Loading Editor\r\n", 0), 0u);
    // Nothing of the fresh file's making is left beside the menus.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HostPath("MENUS")))
        entries += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

class BatchFolderTest : public LaunchBatchTest
{
protected:
    void TearDown() override
    {
        unsetenv(batchFolderVariable);
        LaunchBatchTest::TearDown();
    }
};

// The starter's folder takes the batch, and the menu directory gets none.
TEST_F(BatchFolderTest, TheBatchGoesIntoTheFolderTheStarterNames)
{
    SetUpMenus("Editor", 8);
    const std::string folder = HostPath("private");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    setenv(batchFolderVariable, folder.c_str(), 1);

    WriteLaunchBatch();

    EXPECT_EQ(ReadHostFile("private/RN.BAT").rfind("@ECHO OFF\r\nECHO Loading Editor\r\nC:\r\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(HostPath("MENUS/RN.BAT")));
}

// The variable must not become a way to write where the user did not mean to:
// only a directory of the user's alone is taken, else the shell refuses to start.
TEST_F(BatchFolderTest, OnlyAFolderOfTheUsersAloneIsTaken)
{
    const std::string base = DriveDirectory();
    ASSERT_EQ(mkdir((base + "/alone").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((base + "/shared").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/others").c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(base + "/alone", base + "/link");
    WriteHostFile("plain", "");
    const bool canGiveAway = geteuid() == 0 && chown((base + "/others").c_str(), 65534, 65534) == 0;
    struct FolderCase
    {
        const char* what;
        std::string value;
        bool taken;
    };
    const FolderCase cases[] = {
        {"empty", "", true},
        {"a folder of the user's alone", base + "/alone", true},
        {"a folder others may read", base + "/shared", false},
        {"a link to a folder of the user's", base + "/link", false},
        {"a file", base + "/plain", false},
        {"nothing", base + "/missing", false},
        {"another user's folder", base + "/others", !canGiveAway},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        setenv(batchFolderVariable, c.value.c_str(), 1);
        std::string refusal;
        EXPECT_EQ(CheckBatchFolder("qbkshell", refusal), c.taken);
        if (c.taken)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_EQ(refusal,
                      "qbkshell: QBK_BATCH_DIR is not a folder of this user's alone (mode 700): " + c.value + "\n");
    }
    unsetenv(batchFolderVariable);
    std::string refusal;
    EXPECT_TRUE(CheckBatchFolder("qbkshell", refusal));

    // Swapped after the start, the folder is checked again when the batch is written.
    SetUpMenus("Editor", 8);
    setenv(batchFolderVariable, (base + "/shared").c_str(), 1);
    const ProgramResult result = RunProgram([] { WriteLaunchBatch(); });
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.output.rfind("Runtime error 5 at Rewrite RN.BAT.", 0), 0u) << result.output;
    EXPECT_FALSE(std::filesystem::exists(base + "/shared/RN.BAT"));
}

}   // namespace
