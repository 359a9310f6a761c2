// A host program for the starter's terminal tests: appends "foreground" or
// "background" to the file FAKE_REPORT_FILE names, as it finds itself on its
// terminal, says "waiting", and ends when a line arrives on its standard input.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    const char* reportFile = std::getenv("FAKE_REPORT_FILE");
    if (reportFile == nullptr)
        return 98;
    std::FILE* report = std::fopen(reportFile, "a");
    if (report == nullptr)
        return 97;
    std::fprintf(report, "%s\n", tcgetpgrp(0) == getpgrp() ? "foreground" : "background");
    std::fclose(report);
    std::printf("waiting\n");
    std::fflush(stdout);
    char line[256];
    return std::fgets(line, sizeof line, stdin) != nullptr ? 0 : 1;
}
