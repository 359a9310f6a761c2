// The end of a program: the exit chain runs newest first, each procedure once, and
// the host ends the process with the code; standard output reaches the host.
#include <string>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

struct ChainState
{
    ExitProcedure beforeFirst = nullptr;
    ExitProcedure beforeSecond = nullptr;
};
ChainState chain;

void Say(const char* text)
{
    HostStandardOutput(text, static_cast<int>(std::char_traits<char>::length(text)));
}

void FirstProcedure()
{
    SetExitProcedure(chain.beforeFirst);
    Say("first;");
}

void SecondProcedure()
{
    SetExitProcedure(chain.beforeSecond);
    Say("second;");
}

// A shut-down that fails and ends the program again from inside the chain.
void FailingProcedure()
{
    SetExitProcedure(chain.beforeSecond);
    Say("failing;");
    ProgramExit(7);
}

using MachineExitTest = MachineTest;

TEST_F(MachineExitTest, ChainRunsNewestFirstThenTheHostExits)
{
    const ProgramResult result = RunProgram([] {
        chain = ChainState{};
        chain.beforeFirst = GetExitProcedure();
        SetExitProcedure(FirstProcedure);
        chain.beforeSecond = GetExitProcedure();
        SetExitProcedure(SecondProcedure);
        Say("main;");
        ProgramExit(3);
    });
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.scriptUsedUp);
    EXPECT_EQ(result.output, "main;second;first;");
}

TEST_F(MachineExitTest, ExitFromInsideTheChainFinishesTheRestOnce)
{
    const ProgramResult result = RunProgram([] {
        chain = ChainState{};
        chain.beforeFirst = GetExitProcedure();
        SetExitProcedure(FirstProcedure);
        chain.beforeSecond = GetExitProcedure();
        SetExitProcedure(FailingProcedure);
        ProgramExit(0);
    });
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(result.output, "failing;first;");
}

TEST_F(MachineExitTest, ProgramThatReturnsEndsWithZero)
{
    const ProgramResult result = RunProgram([] { Say("done"); });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "done");
}

TEST_F(MachineExitTest, StandardOutputGoesToStderrAtExitForDeathTests)
{
    EXPECT_EXIT(
        {
            Say("Runtime error 2 at LoadMenu.\r\n");
            ProgramExit(2);
        },
        testing::ExitedWithCode(2), "Runtime error 2 at LoadMenu");
}

}   // namespace
