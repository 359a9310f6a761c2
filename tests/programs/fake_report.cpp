// A host program for the starter's tests: appends its arguments and its working
// directory, as "arg|arg|@directory", to the file that FAKE_REPORT_FILE names,
// and exits with the number in FAKE_REPORT_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* reportFile = std::getenv("FAKE_REPORT_FILE");
    if (reportFile == nullptr)
        return 98;
    std::FILE* report = std::fopen(reportFile, "a");
    if (report == nullptr)
        return 97;
    for (int i = 1; i < argc; ++i)
        std::fprintf(report, "%s|", argv[i]);
    char cwd[4096] = {};
    std::fprintf(report, "@%s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    std::fclose(report);
    const char* code = std::getenv("FAKE_REPORT_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
