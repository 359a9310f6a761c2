/*
 * Runs an action on a menu directory in forked children, breaks it off at one disk call after
 * another, and checks that recovery leaves the directory wholly as it was before or wholly as it
 * is after. Snapshots taken in the parent are both the reference and the means to put the
 * directory back before each try. The child's wait status or exit code tells a sweep whether the
 * fault struck, and so when to stop. Faults are armed inside the child, so the parent's copy of
 * the host stays unarmed for the next try.
 */
#include "support/change_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/disk_view.h"
#include "support/child_run.h"

// Takes only the regular files directly in the directory, keyed by bare name. Folders and what
// they hold don't show up when two snapshots are compared, which is why the sweeps also ask
// HasChangeLeftovers.
DirectorySnapshot SnapshotDirectory(const std::string& directory)
{
    DirectorySnapshot snapshot;
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        if (!item.is_regular_file())
            continue;
        std::ifstream file(item.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        snapshot[item.path().filename().string()] = bytes.str();
    }
    return snapshot;
}

// Empties the directory first, folders included, so that nothing a broken-off try created survives
// into the next one. A snapshot holds no folders, so none come back; RestoreTree is for states
// that have them.
void RestoreDirectory(const std::string& directory, const DirectorySnapshot& snapshot)
{
    for (const auto& item : std::filesystem::directory_iterator(directory))
        std::filesystem::remove_all(item.path());
    for (const auto& [name, bytes] : snapshot) {
        std::ofstream file(directory + "/" + name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The shell starts again from what is there now.
    ForgetDiskView();
}

// Looks at names alone, so a leftover folder counts as much as a leftover file. Only the top level
// is searched.
bool HasChangeLeftovers(const std::string& directory)
{
    for (const auto& item : std::filesystem::directory_iterator(directory))
        if (item.path().filename().string().starts_with(".qbk-change"))
            return true;
    return false;
}

// Returns the raw wait status, to be read with WIFEXITED, WEXITSTATUS and WIFSIGNALED; it is not
// an exit code.
int RunChild(const std::function<void()>& body)
{
    // Text still in the stdio buffers would be copied by the fork and could then be written twice,
    // once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        body();
        // A body that returns must end the process here, or the child would go on running the
        // caller's test as a second copy.
        ProgramExit(0);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return status;
}

namespace
{

bool IsMenuName(const std::string& name)
{
    // At least one character has to stand before the extension: \"A.MNU\" has five and passes,
    // \".MNU\" has four and does not.
    if (name.size() < 5)
        return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension == ".MNU";
}

// Reads the signed 32-bit offset in bytes 46 to 49 of a 50-byte record, lowest byte first. The
// loop goes from the highest byte down: 2C 01 00 00 (hex) gives 0, 0, 1 and then 1 * 256 + 44 =
// 300. The record must hold all 50 bytes.
std::int32_t OffsetOf(const std::string& record)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(record[46 + static_cast<std::size_t>(i)]);
    // The cast to an unsigned byte above matters where char is signed: a byte of 80 hex or more
    // would otherwise spread its sign over the higher bits.
    return static_cast<std::int32_t>(value);
}

}   // namespace

// Returns one line for each menu entry whose offset is not the start of a complete process, and an
// empty string when all is well. Without a store there are no starts, so every entry is reported.
std::string CheckProcessOffsets(const DirectorySnapshot& snapshot)
{
    // Where each process of the store starts: at 0 and after every end line.
    std::set<std::int32_t> starts;
    const auto store = snapshot.find("QBK72.DAT");
    const std::string bytes = store == snapshot.end() ? std::string() : store->second;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t processStart = at;
        bool ended = false;
        while (at < bytes.size() && !ended) {
            const std::size_t lineEnd = bytes.find('\x01', at);
            if (lineEnd == std::string::npos) {
                at = bytes.size();
                break;
            }
            // A line ends with byte 1, and a line holding only byte 2 closes the process. In \"
            // true\", 1, 2, 1 the first line ends at 5 and the second, from 6, ends at 7, so the
            // process starting at 0 is whole and the next would start at 8.
            ended = lineEnd == at + 1 && bytes[at] == '\x02';
            at = lineEnd + 1;
        }
        // A tail without its end line is not entered, so an entry pointing at a half-written
        // process is reported.
        if (ended)
            starts.insert(static_cast<std::int32_t>(processStart));
    }
    std::string problems;
    for (const auto& [name, menu] : snapshot) {
        if (!IsMenuName(name))
            continue;
        // The first 50 bytes are no entry, so entry 1 lies at byte 50. A menu of 150 bytes has
        // entries 1 and 2; a last piece shorter than 50 bytes is passed over.
        for (std::size_t record = 50; record + 50 <= menu.size(); record += 50) {
            const std::int32_t offset = OffsetOf(menu.substr(record, 50));
            if (starts.count(offset) == 0)
                problems += name + " entry " + std::to_string(record / 50) + " points at " + std::to_string(offset) +
                            ", not the start of a whole process\n";
        }
    }
    return problems;
}

// Gives an empty string for equal snapshots. Files of the same length but other contents are
// reported too, with the same count twice.
std::string DescribeDifference(const DirectorySnapshot& expected, const DirectorySnapshot& actual)
{
    std::string text;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            text += name + " is missing\n";
        else if (found->second != bytes)
            text += name + " differs (" + std::to_string(bytes.size()) + " bytes expected, " +
                    std::to_string(found->second.size()) + " found)\n";
    }
    for (const auto& [name, bytes] : actual)
        if (expected.count(name) == 0)
            text += name + " should not be there\n";
    return text;
}

namespace
{

// Runs setUp, arms the fault, runs action; the child ends as the program would.
int RunFaulty(ScriptedBackend& host, const std::function<void()>& setUp, const std::function<void()>& action,
              int killAt, int failAt)
{
    // Arming after setUp keeps the fault from striking the preparation. Both positions count from
    // 1 and 0 means no such fault; FailDosCallAfter takes the number of calls to let through,
    // hence one less.
    return RunChild([&] {
        setUp();
        if (killAt > 0)
            host.KillAtDosCall(killAt);
        if (failAt > 0)
            host.FailDosCallAfter(failAt - 1, dosWriteFault);
        action();
    });
}

// Every name below directory, folders included (no bytes), for putting the
// state a power cut left back before each try of a recovery.
using TreeSnapshot = std::map<std::string, std::optional<std::string>>;

TreeSnapshot SnapshotTree(const std::string& directory)
{
    TreeSnapshot tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string name = std::filesystem::relative(item.path(), directory).string();
        if (item.is_directory()) {
            // No value marks a folder, while an empty file has an empty string, so RestoreTree can
            // tell them apart.
            tree[name] = std::nullopt;
            continue;
        }
        std::ifstream file(item.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        tree[name] = bytes.str();
    }
    return tree;
}

void RestoreTree(const std::string& directory, const TreeSnapshot& tree)
{
    for (const auto& item : std::filesystem::directory_iterator(directory))
        std::filesystem::remove_all(item.path());
    // The map's order puts every folder before the names inside it.
    for (const auto& [name, bytes] : tree) {
        const std::string path = directory + "/" + name;
        if (!bytes) {
            // Makes one level only, so the parent folder must already be there.
            std::filesystem::create_directory(path);
            continue;
        }
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
    ForgetDiskView();
}

// After the recovery a start-up runs: the whole before or the whole after.
void ExpectRecoveredWhole(const FaultSweep& sweep, const std::string& directory)
{
    // Recovery runs in the parent and has to come before the snapshot, since what it leaves is
    // what gets judged.
    const Text setAside = RecoverFileChange();
    EXPECT_TRUE(setAside.IsEmpty()) << "recovery set aside " << setAside.View();
    const DirectorySnapshot found = SnapshotDirectory(directory);
    EXPECT_TRUE(found == sweep.before || found == sweep.after)
        << "against before:\n"
        << DescribeDifference(sweep.before, found) << "against after:\n"
        << DescribeDifference(sweep.after, found);
    EXPECT_EQ(CheckProcessOffsets(found), "");
    EXPECT_FALSE(HasChangeLeftovers(directory));
}

const char* NameOf(PowerCutKeeps keeps)
{
    switch (keeps) {
    case PowerCutKeeps::flushedOnly: return "keeping only what was flushed";
    case PowerCutKeeps::everyEntry: return "keeping every directory entry";
    case PowerCutKeeps::lastEntry: return "keeping the last entry of each folder";
    }
    return "";
}

// The power goes at every disk call of the action's journal, and the disk
// keeps what each model of a cut says; where only the flushed state survived,
// the power goes again at every disk call of the recovery.
void SweepPowerCuts(ScriptedBackend& host, const std::string& directory, const std::function<void()>& setUp,
                    const std::function<void()>& action, FaultSweep& sweep)
{
    constexpr int enough = 100000;
    for (const PowerCutKeeps keeps :
         {PowerCutKeeps::flushedOnly, PowerCutKeeps::everyEntry, PowerCutKeeps::lastEntry}) {
        // The number of calls isn't known beforehand: n grows until a child ends without being
        // killed by a signal. The upper bound only keeps the loop finite.
        for (int n = 1; n < enough; ++n) {
            SCOPED_TRACE(std::string("power cut at disk call ") + std::to_string(n) + ", " + NameOf(keeps));
            RestoreDirectory(directory, sweep.before);
            const int status = RunChild([&] {
                setUp();
                host.disk.CutPowerAt(directory, n, keeps);
                action();
            });
            if (!WIFSIGNALED(status)) {
                // The cut came after the journal's last call.
                EXPECT_EQ(SnapshotDirectory(directory), sweep.after);
                break;
            }
            ++sweep.powerCuts;
            if (keeps == PowerCutKeeps::flushedOnly) {
                // Each recovery changes the directory, so the state after the first cut is kept,
                // with its folders, and put back for every m.
                const TreeSnapshot cut = SnapshotTree(directory);
                for (int m = 1; m < enough; ++m) {
                    SCOPED_TRACE("and again at disk call " + std::to_string(m) + " of the recovery");
                    RestoreTree(directory, cut);
                    const int again = RunChild([&] {
                        host.disk.CutPowerAt(directory, m, PowerCutKeeps::flushedOnly);
                        RecoverFileChange();
                    });
                    // This recovery finished before its m-th call came, so no later m could
                    // interrupt it either.
                    if (!WIFSIGNALED(again))
                        break;
                    // A second, undisturbed recovery must still reach a whole state from what the
                    // interrupted one left.
                    ExpectRecoveredWhole(sweep, directory);
                    if (testing::Test::HasFailure())
                        return;
                }
                // Puts the first cut back so that the check below sees one plain recovery, not the
                // remains of the last inner try.
                RestoreTree(directory, cut);
            }
            ExpectRecoveredWhole(sweep, directory);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

}   // namespace

// Leaves the directory in the state after the action, as if it had run once without faults. The
// fault-free run comes first because its result is the \"after\" that later tries are compared
// with.
FaultSweep SweepFileFaults(ScriptedBackend& host, const std::string& directory, const std::function<void()>& setUp,
                           const std::function<void()>& action, int normalExitCode)
{
    FaultSweep sweep;
    sweep.before = SnapshotDirectory(directory);
    EXPECT_EQ(CheckProcessOffsets(sweep.before), "") << "the fixture itself";
    const int clean = RunFaulty(host, setUp, action, 0, 0);
    EXPECT_TRUE(WIFEXITED(clean) && WEXITSTATUS(clean) == normalExitCode)
        << "the action without faults, status " << clean;
    sweep.after = SnapshotDirectory(directory);
    EXPECT_EQ(CheckProcessOffsets(sweep.after), "") << "after the action without faults";
    EXPECT_FALSE(HasChangeLeftovers(directory));
    // If both states were equal, the test for before or after could not tell an action done from
    // one not done.
    EXPECT_NE(sweep.before, sweep.after) << "the action changes nothing";

    constexpr int enough = 100000;
    // The killing pass must go first: it finds the number of operations, which the failing pass
    // needs as its limit.
    for (const bool kill : {true, false}) {
        for (int n = 1; n < enough; ++n) {
            SCOPED_TRACE((kill ? "killed at file operation " : "failed at file operation ") + std::to_string(n));
            RestoreDirectory(directory, sweep.before);
            const int status = RunFaulty(host, setUp, action, kill ? n : 0, kill ? 0 : n);
            RecoverFileChange();
            const DirectorySnapshot found = SnapshotDirectory(directory);
            const bool asBefore = found == sweep.before;
            const bool asAfter = found == sweep.after;
            EXPECT_TRUE(asBefore || asAfter) << "against before:\n"
                                             << DescribeDifference(sweep.before, found) << "against after:\n"
                                             << DescribeDifference(sweep.after, found);
            EXPECT_EQ(CheckProcessOffsets(found), "");
            EXPECT_FALSE(HasChangeLeftovers(directory));
            // A kill shows as a signal. A failed call shows only if the action ends with another
            // exit code, and an action may cope with it and end normally, so this can't mark the
            // end of the failing pass.
            const bool faulted =
                kill ? WIFSIGNALED(status) : !(WIFEXITED(status) && WEXITSTATUS(status) == normalExitCode);
            if (kill && !faulted) {
                // The kill came after the last operation: the count is known.
                sweep.operations = n - 1;
                EXPECT_TRUE(asAfter);
                break;
            }
            if (!kill && n > sweep.operations)
                break;
            // Adds 0 or 1 for each faulted try; both passes share these two counts.
            sweep.endedBefore += asBefore;
            sweep.endedAfter += asAfter;
            if (testing::Test::HasFailure())
                break;
        }
    }
    SweepPowerCuts(host, directory, setUp, action, sweep);
    RestoreDirectory(directory, sweep.after);
    return sweep;
}

// Sorts the runs by how the program took a failing DOS call: completed, halted with a runtime
// error, or ended silently. The directory is put back as it was found.
FailureSweep SweepDosFailures(ScriptedBackend& host, const std::string& directory, const std::function<void()>& setUp,
                              const std::function<void()>& action, int code)
{
    constexpr int completedCode = 219;   // no exit code of the program's own
    const DirectorySnapshot before = SnapshotDirectory(directory);
    FailureSweep sweep;
    // A run without a failure tells how many DOS calls the action makes.
    int calls[2] = {-1, -1};
    // The call counter advances in the child's own memory, so the count has to reach the parent
    // through a pipe.
    if (pipe(calls) != 0) {
        ADD_FAILURE() << "no pipe";
        return sweep;
    }
    RunInChild(host, [&] {
        setUp();
        const int start = host.DosCalls();
        // However the action ends: by returning, or by the script running out.
        const std::function<void(int)> sendResults = host.beforeExit;
        // The hook found in place is kept and called from the new one, so what it does at exit
        // still happens after the count is sent.
        host.beforeExit = [&, start, sendResults](int exitCode) {
            const int made = host.DosCalls() - start;
            if (write(calls[1], &made, sizeof made) == static_cast<ssize_t>(sizeof made))
                sendResults(exitCode);
        };
        action();
        ProgramExit(completedCode);
    });
    // With the parent's writing end still open, the read below would wait forever if the child
    // ended without sending a count; closed, it gets end of file.
    close(calls[1]);
    int made = 0;
    if (read(calls[0], &made, sizeof made) != static_cast<ssize_t>(sizeof made))
        ADD_FAILURE() << "the run without a failure did not end";
    close(calls[0]);
    // Here n calls succeed before one fails. With 3 calls made, n = 0, 1 and 2 fail the first,
    // second and third, and n = 3 lets all the counted calls through.
    for (int n = 0; n <= made; ++n) {
        RestoreDirectory(directory, before);
        const ProgramResult result = RunInChild(host, [&] {
            setUp();
            host.FailDosCallAfter(n, code);
            action();
            ProgramExit(completedCode);
        });
        // Completion is tested first: either the action returned and the special code came back,
        // or it was still running when the script had no more input. Only the other runs are
        // searched for an error message.
        if (result.exitCode == completedCode || result.scriptUsedUp)
            ++sweep.completed;
        else if (result.output.find("Runtime error ") != std::string::npos)
            sweep.halted.push_back(result.output);
        else
            ++sweep.silent;
    }
    RestoreDirectory(directory, before);
    return sweep;
}
