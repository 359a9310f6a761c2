// The fuzz harness and the temporary folder: a fuzz run makes its drive folder
// under $TMPDIR and leaves nothing there, whether it ends by itself, is killed,
// or stops because one of its children died.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The last component of this path is also the process name that ChildrenNamed looks for. Linux
// keeps at most 15 characters of a command name; load_menu_fuzz has 14, so a name two characters
// longer would never match.
const std::string fuzzer = std::string(QBK_BUILD_DIR) + "/load_menu_fuzz";
constexpr auto patience = std::chrono::seconds(60);

// Polls condition until it holds or patience runs out; the bound only turns a
// hang into a failure.
bool WaitUntil(const std::function<bool()>& condition)
{
    // The steady clock keeps the bound independent of changes to the system time. The condition is
    // tested before the deadline, so one that already holds returns true without a sleep.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The error code keeps a folder that cannot be opened from throwing; it gives an empty list, just
// as an empty folder does.
std::vector<std::string> Entries(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// The live processes whose parent is parent and whose command name is name.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name)
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = readdir(proc)) {
        // Names that do not start with a number, such as "self" or "..", give 0 here and are
        // skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        // Read with plain calls: the process may be gone by now.
        const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        char buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        close(fd);
        if (got <= 0)
            continue;
        const std::string stat(buffer, static_cast<std::size_t>(got));
        // pid (comm) state ppid ...; the name may hold spaces and parentheses.
        const std::size_t open = stat.find('(');
        // The last parenthesis ends the name even if the name holds one itself. In "42 (a) b) S 7"
        // the name is "a) b", and the parent's number starts four characters past that
        // parenthesis, after a space, the state letter and another space.
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        const pid_t ppid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        if (ppid == parent && comm == name)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

class FuzzHarnessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(fuzzer.c_str(), X_OK), 0) << fuzzer;
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/qbk-harness-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        temporary = base + "/tmp";
        ASSERT_TRUE(std::filesystem::create_directory(temporary));
    }

    void TearDown() override
    {
        std::error_code ignored;
        // TearDown also runs after a failed assertion in SetUp, when base may still be empty.
        if (!base.empty())
            std::filesystem::remove_all(base, ignored);
    }

    // The fuzzer with TMPDIR on the test's own folder, its output to a log.
    pid_t Start(const std::vector<std::string>& arguments)
    {
        // Artifacts of the fuzzer go to base, beside the watched folder, so they do not count as
        // leftovers in it.
        std::vector<std::string> all = {fuzzer, "-artifact_prefix=" + base + "/", "-print_funcs=0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("TMPDIR", temporary.c_str(), 1);
            // No symbolizer process among the children the test kills.
            const char* options = std::getenv("ASAN_OPTIONS");
            // The option goes last because a later setting overrides an earlier one in this list.
            setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":symbolize=0").c_str(), 1);
            // Truncation leaves in the log only the output of the latest Start.
            const int log = open((base + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0)
                _exit(126);
            std::vector<char*> argv;
            // The pointers borrow from the strings in all, which must stay unchanged until execv.
            for (std::string& argument : all)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(fuzzer.c_str(), argv.data());
            // _exit ends the forked copy without running the test program's exit handlers or
            // flushing its inherited buffers a second time.
            _exit(127);
        }
        return pid;
    }

    std::string Log() const
    {
        std::ifstream file(base + "/log");
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    std::string base;
    std::string temporary;
};

TEST_F(FuzzHarnessTest, ARunLeavesNothingInTheTemporaryFolderHoweverItEnds)
{
    enum class End
    {
        byItself,
        killed,
        childKilled
    };
    struct Case
    {
        const char* what;
        End end;
    };
    const Case cases[] = {
        {"a run that ends by itself", End::byItself},
        {"a run killed while it fuzzes", End::killed},
        {"a run that stops because a child of it died", End::childKilled},
    };
    const std::string name = std::filesystem::path(fuzzer).filename().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(temporary);
        ASSERT_TRUE(std::filesystem::create_directory(temporary));
        // The large count keeps the run going until the test kills something; 300 runs end by
        // themselves.
        const pid_t pid = Start({c.end == End::byItself ? "-runs=300" : "-runs=100000000"});
        ASSERT_GT(pid, 0);
        int status = 0;
        if (c.end == End::byItself) {
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Log();
        } else {
            // Its drive folder is there while it fuzzes.
            EXPECT_TRUE(WaitUntil([&] { return !Entries(temporary).empty(); }));
            bool ended = false;
            if (c.end == End::killed)
                kill(pid, SIGKILL);
            // The kill is repeated at each poll, since a child may not have started yet at the
            // first one. WNOHANG makes waitpid return 0 while the run lives; once it returns pid
            // the process is reaped, and the polling stops there.
            EXPECT_TRUE(WaitUntil([&] {
                if (c.end == End::childKilled)
                    for (const pid_t child : ChildrenNamed(pid, name))
                        kill(child, SIGKILL);
                ended = waitpid(pid, &status, WNOHANG) == pid;
                return ended;
            }));
            // After a timeout the run is killed and reaped here, so that it cannot go on into the
            // next case.
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            if (c.end == End::childKilled)
                EXPECT_NE(Log().find("fuzz child died by signal 9"), std::string::npos) << Log();
        }
        // A process ended by SIGKILL cannot clean up after itself, so the folder may empty only
        // after waitpid has returned; hence the polling. The last listing stays in left for the
        // failure message.
        std::vector<std::string> left;
        EXPECT_TRUE(WaitUntil([&] {
            left = Entries(temporary);
            return left.empty();
        })) << left.size()
            << " entries left, the first " << (left.empty() ? "" : left.front());
    }
}

}   // namespace
