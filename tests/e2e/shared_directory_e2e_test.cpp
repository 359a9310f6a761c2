// A menu directory that several users share, with the real starter and shell
// in pseudo-terminals: two users launching at the same time each run exactly
// their own lines, and a user who may not change the menus browses and
// launches them and is told at once that editing is not for them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

class SharedDirectoryEndToEnd : public MenuDirectoryTest
{
protected:
    SharedDirectoryEndToEnd() : MenuDirectoryTest("/tmp/qbk-shared-dir-XXXXXX") {}

    bool Start(PtyTerminal& terminal, const std::string& menu)
    {
        PtyOptions options;
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return terminal.Start(ProgramPath("qbk"), {menu}, options);
    }

    // On the shell's own screen: after a launch, that of the shell started again.
    static bool WaitForMainScreen(PtyTerminal& terminal, const char* title)
    {
        return terminal.WaitUntil([&] {
            const std::string screen = terminal.ScreenText();
            return terminal.AltScreen() && screen.find("Availible Menus:") != std::string::npos &&
                   screen.find(title) != std::string::npos;
        });
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(directory + "/" + name); }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(directory + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// A's program waits in the middle of its batch while B launches an entry of
// another menu: were there one RN.BAT for both, A's starter would read on in
// B's batch at A's place and run a fragment of B's lines.
TEST_F(SharedDirectoryEndToEnd, TwoStartersLaunchingAtOnceEachRunExactlyTheirOwnLines)
{
    StoreBytes store;
    const auto waits = store.Add({" printf 'A1\\n' >> A.LOG", " touch A.WAITING",
                                  " n=0; while [ ! -e GO.A ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done",
                                  " printf 'A2\\n' >> A.LOG"});
    const auto other = store.Add({" printf 'B1 the first of the lines that only user B may run\\n' >> B.LOG",
                                  " printf 'B2 and the second of them, a little longer than the first\\n' >> B.LOG",
                                  " printf 'B3 then the last of them: nobody else may ever run it\\n' >> B.LOG"});
    WriteMenu("AAA", "Menu of A", {{"Waits for a go", waits}});
    WriteMenu("BBB", "Menu of B", {{"Logs three lines", other}});
    WriteStore(store);

    PtyTerminal a;
    PtyTerminal b;
    ASSERT_TRUE(Start(a, "AAA"));
    ASSERT_TRUE(Start(b, "BBB"));
    ASSERT_TRUE(WaitForMainScreen(a, "Menu of A"));
    ASSERT_TRUE(WaitForMainScreen(b, "Menu of B"));

    a.Write("\r");
    ASSERT_TRUE(a.WaitUntil([&] { return Exists("A.WAITING"); }));
    b.Write("\r");
    ASSERT_TRUE(b.WaitUntil([&] { return Read("B.LOG").find("B3") != std::string::npos; }));
    ASSERT_TRUE(WaitForMainScreen(b, "Menu of B"));
    std::ofstream(directory + "/GO.A") << "";
    ASSERT_TRUE(a.WaitUntil([&] { return Read("A.LOG").find("A2") != std::string::npos; }));
    ASSERT_TRUE(WaitForMainScreen(a, "Menu of A"));

    for (PtyTerminal* terminal : {&a, &b}) {
        terminal->Write("\x1b");
        ASSERT_TRUE(terminal->WaitExit());
        EXPECT_EQ(terminal->ExitCode(), 0);
        EXPECT_EQ(terminal->ScreenText().find("not found"), std::string::npos) << terminal->ScreenText();
    }
    EXPECT_EQ(Read("A.LOG"), "A1\nA2\n");
    EXPECT_EQ(Read("B.LOG"), "B1 the first of the lines that only user B may run\n"
                             "B2 and the second of them, a little longer than the first\n"
                             "B3 then the last of them: nobody else may ever run it\n");
    // Launching wrote nothing beside the menus.
    EXPECT_FALSE(Exists("RN.BAT"));
}

// An office keeps its menus writable by the one who looks after them and
// read-only for the others: the menus of another owner (644 in a 755
// directory), and menus in a directory its own owner made read-only.
TEST_F(SharedDirectoryEndToEnd, MenusThisUserCannotChangeAreBrowsedAndLaunchedAndEditingSaysSoAtOnce)
{
    constexpr uid_t nobody = 65534;
    if (geteuid() != 0)
        GTEST_SKIP() << "runs the programs as another user, which needs root";
    if (!std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs setpriv to run the programs as another user";
    // The build may lie where only root may look (under /root): the other user
    // runs copies of the programs, side by side as installed.
    const std::string bin = MakeHostDirectory();
    ASSERT_FALSE(bin.empty());
    ASSERT_EQ(chmod(bin.c_str(), 0755), 0);
    for (const char* program : {"qbk", "qbkshell"}) {
        std::filesystem::copy_file(ProgramPath(program), bin + "/" + program);
        ASSERT_EQ(chmod((bin + "/" + program).c_str(), 0755), 0);
    }
    const std::string qbk = bin + "/qbk";
    const std::string reachable = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + qbk + "'";
    if (std::system(reachable.c_str()) != 0)
        GTEST_SKIP() << "the user nobody cannot reach " << qbk;
    const std::string outside = MakeHostDirectory();
    ASSERT_FALSE(outside.empty());
    ASSERT_EQ(chmod(outside.c_str(), 01777), 0);
    StoreBytes store;
    const auto touches = store.Add({" touch " + outside + "/MARKER"});
    WriteMenu("MAIN", "Read only menu", {{"Touches a marker", touches}});
    WriteStore(store);
    const std::string menuBytes = Read("MAIN.MNU");
    const std::string storeBytes = Read("QBK72.DAT");
    std::ofstream(outside + "/menus.toml") << "[[menu]]\nname = \"OTHER\"\ntitle = \"Other\"\n";

    struct OwnerCase
    {
        const char* what;
        uid_t owner;
        mode_t directoryMode;
    };
    const OwnerCase cases[] = {
        {"another user's menus", 0, 0755},
        {"a directory its owner made read-only", nobody, 0555},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(outside + "/MARKER");
        for (const char* name : {"MAIN.MNU", "QBK72.DAT"}) {
            ASSERT_EQ(chown((directory + "/" + name).c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(chmod((directory + "/" + name).c_str(), 0644), 0);
        }
        ASSERT_EQ(chown(directory.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(directory.c_str(), c.directoryMode), 0);

        PtyTerminal terminal;
        PtyOptions options;
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        options.environment.push_back("XDG_RUNTIME_DIR");
        ASSERT_TRUE(terminal.Start("/usr/bin/setpriv",
                                   {"--reuid=65534", "--regid=65534", "--clear-groups", qbk, "MAIN"}, options));
        ASSERT_TRUE(WaitForMainScreen(terminal, "Read only menu")) << terminal.ScreenText();

        terminal.Write("\r");
        ASSERT_TRUE(terminal.WaitUntil([&] { return std::filesystem::exists(outside + "/MARKER"); }));
        ASSERT_TRUE(WaitForMainScreen(terminal, "Read only menu")) << terminal.ScreenText();

        terminal.Write(TerminalKey("F3"));
        ASSERT_TRUE(terminal.WaitForText("These Menus Cannot Be Changed By You")) << terminal.ScreenText();
        EXPECT_EQ(terminal.ScreenText().find("EDITING MODE"), std::string::npos);
        terminal.Write(" ");
        ASSERT_TRUE(terminal.WaitUntil([&] {
            const std::string screen = terminal.ScreenText();
            return screen.find("These Menus Cannot Be Changed By You") == std::string::npos &&
                   screen.find("1- Touches a marker") != std::string::npos;
        })) << terminal.ScreenText();
        EXPECT_EQ(terminal.ScreenText().find("EDITING MODE"), std::string::npos);

        terminal.Write("\x1b");
        ASSERT_TRUE(terminal.WaitExit());
        EXPECT_EQ(terminal.ExitCode(), 0);
        EXPECT_NE(terminal.ScreenText().find("GoodBye."), std::string::npos) << terminal.ScreenText();
        EXPECT_EQ(Read("MAIN.MNU"), menuBytes);
        EXPECT_EQ(Read("QBK72.DAT"), storeBytes);
        // An import ends at once with one line, before anything is written.
        const std::string import = "cd '" + directory +
                                   "' && /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" + qbk +
                                   "' --import '" + outside + "/menus.toml' 2>&1";
        FILE* pipe = popen(import.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char block[512];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
            said.append(block, got);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(said, "qbk: these menus cannot be changed by you: the directory is not writable\n");
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
            ++entries;
        EXPECT_EQ(entries, 2);
    }
    // Back to the test's own, so that it can clean up.
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
}

}   // namespace
