// Which terminals a full-screen program refuses, read from terminfo entries as
// the terminal library compiles them.
#include "hosts/terminal_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

void PutShort(std::string& out, int value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// A compiled entry (legacy or 32-bit numbers) with one boolean, two numbers and
// string capabilities up to index 10 (cursor_address), which is set or absent.
std::string CompiledEntry(const std::string& names, bool cursorAddressing, bool wideNumbers)
{
    std::string entry;
    PutShort(entry, wideNumbers ? 01036 : 0432);
    PutShort(entry, static_cast<int>(names.size() + 1));
    PutShort(entry, 1);    // booleans
    PutShort(entry, 2);    // numbers
    PutShort(entry, 11);   // string offsets
    const std::string table = "\x1b[%i%p1%d;%p2%dH";
    PutShort(entry, static_cast<int>(table.size() + 1));
    entry += names;
    entry += '\0';
    entry += '\x01';
    if (entry.size() % 2 != 0)
        entry += '\0';
    for (int n = 0; n < 2; ++n) {
        PutShort(entry, 80);
        if (wideNumbers)
            PutShort(entry, 0);
    }
    for (int s = 0; s < 10; ++s)
        PutShort(entry, -1);
    PutShort(entry, cursorAddressing ? 0 : -1);
    entry += table;
    entry += '\0';
    return entry;
}

class TerminalGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qbk-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        Write("c/cupful", CompiledEntry("cupful|places the cursor", true, false));
        Write("c/cupless", CompiledEntry("cupless|a printing terminal", false, false));
        Write("77/wide", CompiledEntry("wide|32-bit numbers", true, true));
        Write("77/wideless", CompiledEntry("wideless|32-bit numbers, no cursor", false, true));
        setenv("TERMINFO", directory.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TERMINFO");
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(directory + "/" + name).parent_path());
        std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
    }

    std::string directory;
};

TEST_F(TerminalGuardTest, RefusesTerminalsWithoutCursorAddressing)
{
    struct TermCase
    {
        const char* term;
        bool refused;
    };
    constexpr TermCase cases[] = {
        {nullptr, true},
        {"", true},
        {"dumb", true},
        {"cupless", true},
        {"wideless", true},
        {"cupful", false},
        {"wide", false},
        {"xterm-256color", false},
        {"no-such-terminal", false},   // nothing known against it
    };
    for (const TermCase& c : cases) {
        SCOPED_TRACE(c.term == nullptr ? "(unset)" : c.term);
        EXPECT_EQ(UnusableTerminalReason(c.term) != nullptr, c.refused);
    }
}

TEST(TerminalMouseTest, MouseReportsAreLeftOffInsideGnuScreenUnlessAskedFor)
{
    struct AncestryCase
    {
        std::vector<const char*> names;
        Multiplexer nearest;
    };
    const AncestryCase ancestries[] = {
        {{"qbk", "bash", "sshd", "systemd"}, Multiplexer::none},
        {{"qbk", "bash", "screen", "screen", "tmux: server"}, Multiplexer::gnuScreen},   // screen inside tmux
        {{"qbk", "bash", "SCREEN"}, Multiplexer::gnuScreen},
        {{"qbk", "zsh", "tmux: server", "bash", "screen"}, Multiplexer::tmux},   // tmux inside screen
        {{}, Multiplexer::none},
    };
    for (const AncestryCase& c : ancestries) {
        SCOPED_TRACE(testing::PrintToString(c.names));
        EXPECT_EQ(NearestMultiplexer(c.names.data(), static_cast<int>(c.names.size())), c.nearest);
    }

    struct MouseCase
    {
        const char* setting;
        Multiplexer multiplexer;
        bool wanted;
    };
    constexpr MouseCase cases[] = {
        {nullptr, Multiplexer::none, true},          {nullptr, Multiplexer::tmux, true},
        {nullptr, Multiplexer::gnuScreen, false},    {"on", Multiplexer::gnuScreen, true},
        {"ON", Multiplexer::gnuScreen, true},        {"off", Multiplexer::none, false},
        {"whatever", Multiplexer::gnuScreen, false},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "-") << " " << static_cast<int>(c.multiplexer));
        EXPECT_EQ(WantsMouseReports(c.setting, c.multiplexer), c.wanted);
    }
}

}   // namespace
