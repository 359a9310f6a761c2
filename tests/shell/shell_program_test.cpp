// The built menu shell holds the shell and nothing of the starter: neither the
// batch interpreter nor the launcher that forks and executes host programs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{

TEST(ShellProgramTest, HoldsNothingOfTheStartersBatchInterpreterOrLauncher)
{
    std::ifstream in(QBK_BUILD_DIR "/qbkshell", std::ios::binary);
    ASSERT_TRUE(in) << "no qbkshell in the build directory";
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program's own names are in its symbol table, so their absence means something.
    ASSERT_NE(image.find("WriteLaunchBatch"), std::string::npos) << "qbkshell carries no symbol names";
    for (const char* name : {"RunBatchLine", "RunStarter", "RunHostProgram", "RunHostCommandLine", "ExecChild"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(image.find(name), std::string::npos);
    }
}

}   // namespace
