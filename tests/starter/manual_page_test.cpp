// The manual page qbk(1): it renders without a warning and names every option
// the starter takes, so it cannot fall behind the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{

std::string OutputOf(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        output.append(block, got);
    status = pclose(pipe);
    return output;
}

TEST(ManualPage, RendersWithoutWarnings)
{
    int status = -1;
    const std::string warnings = OutputOf("groff -man -ww -z '" QBK_SOURCE_DIR "/man/qbk.1' 2>&1", status);
    EXPECT_EQ(warnings, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ManualPage, NamesEveryOptionTheUsageShows)
{
    std::ifstream file(QBK_SOURCE_DIR "/man/qbk.1");
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int status = -1;
    const std::string usage = OutputOf("'" QBK_BUILD_DIR "/qbk' --help", status);
    ASSERT_NE(usage.find("--help"), std::string::npos);
    for (std::size_t at = usage.find("  --"); at != std::string::npos; at = usage.find("  --", at + 1)) {
        const std::size_t end = usage.find_first_of(" \n", at + 2);
        const std::string option = usage.substr(at + 2, end - at - 2);
        SCOPED_TRACE(option);
        // In the page's source every - of an option is written \-.
        std::string escaped;
        for (char c : option)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(".B " + escaped), std::string::npos);
    }
}

}   // namespace
