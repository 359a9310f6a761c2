// Stands in for the menu shell when the starter is tested. It does what the shell
// does at its end: leaves an RN.BAT in the folder QBK_BATCH_DIR names (the
// current directory without it) and exits with a code.
//
// FAKE_SHELL_DIR names a directory that drives it; run number N (counted from 1):
//   appends one line to log: "menu=<argument or empty>|cwd=<directory>|drives=<mapping>"
//   copies rnN.bat (if present) to that RN.BAT, byte for byte
//   exits with the number in exitN (if present), else 0
// After 20 runs it exits with 99, so a starter that restarts forever still ends.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

std::string ReadWhole(const std::string& path, bool& found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountLines(const std::string& text)
{
    int count = 0;
    for (char c : text)
        if (c == '\n')
            ++count;
    return count;
}

}   // namespace

int main(int argc, char** argv)
{
    const char* control = std::getenv("FAKE_SHELL_DIR");
    if (control == nullptr) {
        std::fprintf(stderr, "fake_qbkshell: FAKE_SHELL_DIR is not set\n");
        return 98;
    }
    const std::string dir = control;
    bool found = false;
    const int run = CountLines(ReadWhole(dir + "/log", found)) + 1;
    if (run > 20)
        return 99;

    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr)
        cwd[0] = '\0';
    const char* drives = std::getenv("QBK_DRIVES");
    std::ofstream log(dir + "/log", std::ios::app);
    log << "menu=" << (argc > 1 ? argv[1] : "") << (argc > 2 ? "|extra" : "") << "|cwd=" << cwd
        << "|drives=" << (drives != nullptr ? drives : "") << "\n";
    log.close();

    std::ostringstream number;
    number << run;
    const std::string batch = ReadWhole(dir + "/rn" + number.str() + ".bat", found);
    if (found) {
        const char* folder = std::getenv("QBK_BATCH_DIR");
        std::ofstream out(folder != nullptr ? std::string(folder) + "/RN.BAT" : std::string("RN.BAT"),
                          std::ios::binary | std::ios::trunc);
        out << batch;
    }
    const std::string code = ReadWhole(dir + "/exit" + number.str(), found);
    return found ? std::atoi(code.c_str()) : 0;
}
