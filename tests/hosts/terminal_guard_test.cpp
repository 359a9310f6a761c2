// Which terminals a full-screen program refuses, read from terminfo entries as
// the terminal library compiles them.
#include "hosts/terminal_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/pty_terminal.h"
#include "support/terminal_answers.h"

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

namespace
{

// Both sides of a fresh pseudo-terminal: the terminal's (what is typed goes
// in there) and the program's, in the starter's quiet reading modes.
struct PtyPair
{
    int terminal = -1;
    int program = -1;

    PtyPair()
    {
        if (openpty(&terminal, &program, nullptr, nullptr, nullptr) != 0)
            return;
        termios modes = {};
        tcgetattr(program, &modes);
        cfmakeraw(&modes);
        tcsetattr(program, TCSANOW, &modes);
    }
    ~PtyPair()
    {
        close(terminal);
        close(program);
    }

    // Typed, and arrived on the program's side.
    void Type(const std::string& bytes) const
    {
        const int before = Unread();
        ASSERT_EQ(write(terminal, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int tries = 0; tries < 30000 && Unread() < before + static_cast<int>(bytes.size()); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int Unread() const
    {
        int unread = -1;
        ioctl(program, FIONREAD, &unread);
        return unread;
    }

    // What is still waiting to be read by the program, once all typed has arrived.
    std::string Left(std::size_t expected) const
    {
        std::string left;
        for (int tries = 0; tries < 3000 && left.size() < expected; ++tries) {
            char bytes[256];
            pollfd entry = {program, POLLIN, 0};
            if (poll(&entry, 1, 10) > 0) {
                const ssize_t got = read(program, bytes, sizeof bytes);
                if (got > 0)
                    left.append(bytes, static_cast<std::size_t>(got));
            }
        }
        return left;
    }
};

TEST(TerminalAnswerTakeTest, EveryRealTerminalsAnswerIsTakenAndNothingBehindIt)
{
    for (const RealAttributesAnswer& answer : realAttributesAnswers) {
        for (const bool protocol : {false, true}) {
            SCOPED_TRACE(testing::Message() << answer.terminal << (protocol ? " with the protocol" : ""));
            PtyPair pty;
            ASSERT_GE(pty.program, 0);
            pty.Type(std::string(protocol ? keyboardProtocolFlagsAnswer : "") + answer.bytes + "after");
            std::string kept;
            EXPECT_EQ(TakeAnswerFromTerminal(pty.program, patientWaitMs, kept),
                      protocol ? KeyboardKnowledge::protocol : KeyboardKnowledge::plain);
            EXPECT_EQ(kept, "");
            EXPECT_EQ(pty.Left(5), "after");
        }
    }
}

TEST(TerminalAnswerTakeTest, KeysTypedAroundALateAnswerAreKeptInOrder)
{
    PtyPair pty;
    ASSERT_GE(pty.program, 0);
    pty.Type("early\r\x1b[A\x1b[?0u x\x1b[?64;1;2;6;9;15;16;17;18;21;22;28clate\x7f");
    std::string kept;
    EXPECT_EQ(TakeAnswerFromTerminal(pty.program, patientWaitMs, kept), KeyboardKnowledge::protocol);
    EXPECT_EQ(kept, "early\r\x1b[A xlate\x7f");
    EXPECT_EQ(pty.Unread(), 0);
    // A terminal that never answers: the keys all come back when the wait ends.
    pty.Type("typed\x1b");
    EXPECT_EQ(TakeAnswerFromTerminal(pty.program, 0, kept), KeyboardKnowledge::plain);
    EXPECT_EQ(kept, "typed\x1b");
}

// The wait runs out with only the first bytes of the answer read: it is read to
// its end, and what follows it stays.
TEST(TerminalAnswerTakeTest, AnAnswerSplitAtTheEndOfTheWaitIsFinishedOrDroppedWhole)
{
    PtyPair pty;
    ASSERT_GE(pty.program, 0);
    pty.Type("\x1b[?6");
    std::thread tail([&] {
        // Once the first part has been read, the rest comes.
        for (int tries = 0; tries < 30000 && pty.Unread() != 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (write(pty.terminal, "2;cnext", 7) != 7)
            ADD_FAILURE() << "the tail could not be typed";
    });
    std::string kept;
    EXPECT_EQ(TakeAnswerFromTerminal(pty.program, 0, kept), KeyboardKnowledge::plain);
    tail.join();
    EXPECT_EQ(kept, "");
    EXPECT_EQ(pty.Left(4), "next");

    // Its tail never comes: what came of it is dropped, and nothing of it is typed.
    pty.Type("\x1b[?62;");
    EXPECT_EQ(TakeAnswerFromTerminal(pty.program, 0, kept), KeyboardKnowledge::plain);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(pty.Unread(), 0);
}

}   // namespace
