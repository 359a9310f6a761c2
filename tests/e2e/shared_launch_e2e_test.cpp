// Two users launching from one menu directory at the same time, with the real
// starter and shell in two pseudo-terminals: each runs exactly its own lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

class SharedLaunchEndToEnd : public MenuDirectoryTest
{
protected:
    SharedLaunchEndToEnd() : MenuDirectoryTest("/tmp/qbk-shared-launch-XXXXXX") {}

    bool Start(PtyTerminal& terminal, const std::string& menu)
    {
        PtyOptions options;
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return terminal.Start(ProgramPath("qbk"), {menu}, options);
    }

    static bool WaitForMainScreen(PtyTerminal& terminal, const char* title)
    {
        return terminal.WaitForText("Availible Menus:") && terminal.WaitForText(title);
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
TEST_F(SharedLaunchEndToEnd, TwoStartersLaunchingAtOnceEachRunExactlyTheirOwnLines)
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

}   // namespace
