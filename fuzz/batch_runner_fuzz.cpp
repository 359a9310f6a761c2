// The starter's batch interpreter on arbitrary RN.BAT bytes, with the host's
// programs stood in for by a recorder: every program it would start is a regular
// file on a drive with arguments that fit, every command line is a line of its
// own, the host process never leaves the drives, and the batch always comes back.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "batch/batch_run.h"
#include "fork_harness.h"
#include "hosts/host_programs.h"
#include "machine/text.h"

namespace
{

bool IsInsideDrive(const std::string& hostPath)
{
    char* real = realpath(hostPath.c_str(), nullptr);
    if (real == nullptr)
        return false;
    const std::string path = real;
    std::free(real);
    const std::string& drive = fuzz::DriveDirectory();
    return path == drive || path.rfind(drive + "/", 0) == 0;
}

class RecordingPrograms : public HostPrograms
{
public:
    LaunchResult RunProgram(const char* hostPath, const Text arguments[], int argumentCount) override
    {
        struct stat status = {};
        fuzz::Require(stat(hostPath, &status) == 0 && S_ISREG(status.st_mode), "a program is a regular file");
        fuzz::Require(IsInsideDrive(hostPath), "a program lies on a drive");
        fuzz::Require(argumentCount >= 0 && argumentCount <= maxProgramArguments, "arguments fit");
        for (int i = 1; i <= argumentCount; ++i) {
            for (int at = 1; at <= arguments[i].Length(); ++at)
                fuzz::Require(arguments[i].At(at) != '"', "quotes are taken off the arguments");
        }
        return Started();
    }

    LaunchResult RunCommandLine(const Text& line) override
    {
        fuzz::Require(!line.IsEmpty(), "no empty command line");
        for (int at = 1; at <= line.Length(); ++at)
            fuzz::Require(line.At(at) != '\n', "a command line is one line");
        return Started();
    }

private:
    static LaunchResult Started()
    {
        LaunchResult result;
        result.started = true;
        return result;
    }
};

// A batch may call itself as often as it likes; running one long is no finding.
void EndLongRun(int)
{
    fuzz::SendCoverage();
    _exit(0);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    fuzz::RunInChild([&](fuzz::FuzzHost&) {
        const std::string& drive = fuzz::DriveDirectory();
        {
            std::ofstream out(drive + "/RN.BAT", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        mkdir((drive + "/SUB").c_str(), 0755);
        std::ofstream(drive + "/TOOL.EXE") << "MZ";
        std::ofstream(drive + "/SUB/INNER.BAT") << "@ECHO %0 %1\r\nCD ..\r\n";
        // What the batch prints is no finding, and a PAUSE waits for no one.
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 1);
        dup2(none, 2);
        signal(SIGALRM, EndLongRun);
        alarm(2);

        RecordingPrograms programs;
        InstallHostPrograms(&programs);
        ResetBatchRun();
        fuzz::Require(chdir(drive.c_str()) == 0, "the drive can be entered");
        BatchParameters parameters = MakeBatchParameters("RN", Text());
        fuzz::Require(RunBatch("RN.BAT", parameters), "the batch opens");
        alarm(0);

        fuzz::Require(batchRun.callDepth == 0, "every call came back");
        fuzz::Require(batchRun.restartMenu.Length() <= Text::capacity, "the restart menu fits");
        char here[PATH_MAX];
        fuzz::Require(getcwd(here, sizeof here) != nullptr && IsInsideDrive(here), "the host stays on the drive");
        InstallHostPrograms(nullptr);
    });
    return 0;
}
