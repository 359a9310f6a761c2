// Eight shells at once on one menu directory, each a process of its own with a
// script of random changes of every kind: entries added with and without a
// process, renamed, given a new process, deleted and moved into the menu they
// all share, titles, and a new menu. Two of them are killed with SIGKILL part
// way. Beside them two readers export in a loop and an importer writes its
// menu in two states by turns; once the shells are done the importer is
// stopped with its record on the disk, the exports go on, and it is killed
// there. Afterwards every change a shell had come back from is on the disk,
// nothing is lost or there twice, every entry starts a whole process of its own,
// no shell stopped and every export was of one state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"
#include "textform/menu_export.h"
#include "textform/menu_import.h"

namespace
{

constexpr int shellCount = 8;
constexpr int changesPerShell = 100;
constexpr int killedShells = 2;   // shells 1 and 2

struct Entry
{
    std::string description;
    std::string process;   // its lines joined by '|'

    bool operator==(const Entry&) const = default;
    bool operator<(const Entry& other) const { return description < other.description; }
};

// What one shell's own menu, and what it moved into MAIN, look like after a
// number of its changes.
struct ShellModel
{
    std::string title;
    std::vector<Entry> own;     // in the menu's order
    std::vector<Entry> moved;   // sorted
    bool newMenu = false;

    bool operator==(const ShellModel&) const = default;
};

struct Change
{
    std::string keys;
    ShellModel after;
};

std::string OwnMenu(int k)
{
    return "M" + std::to_string(k);
}

ShellModel StartModel(int k)
{
    ShellModel model;
    model.title = OwnMenu(k);
    for (const char* letter : {"A", "B", "C"})
        model.own.push_back({"K" + std::to_string(k) + letter, " k" + std::to_string(k) + letter});
    return model;
}

std::string TypedProcess(const std::string& command)
{
    return "C:|CD \\| " + command;
}

// The changes of shell k, every one starting and ending in its own menu's
// panel on entry 1 (the last ends in its new menu). The same seed gives the
// same changes in the shell and in the test that checks it.
std::vector<Change> PlanChanges(int k)
{
    std::mt19937 random(static_cast<unsigned>(1000 + k));
    ShellModel model = StartModel(k);
    std::vector<Change> changes;
    const std::string tag = std::to_string(k) + "-";
    for (int i = 0; i < changesPerShell; ++i) {
        Change change;
        const std::string n = std::to_string(i);
        const int size = static_cast<int>(model.own.size());
        int kind = static_cast<int>(random() % 6);
        if (i == changesPerShell - 1)
            kind = 6;
        else if ((kind == 4 || kind == 5) && size < 2)
            kind = 0;
        else if ((kind == 1 || kind == 2) && size < 1)
            kind = 0;
        else if (kind == 0 && size >= 40)
            kind = 4;
        switch (kind) {
        case 0: {   // F5, with or without a process of its own
            const std::string description = "K" + std::to_string(k) + "N" + n;
            const bool saved = random() % 2 == 0;
            const std::string command = "echo a" + tag + n;
            change.keys = "{F5}" + description + "{Enter}" + (saved ? "{F6}" + command + "{Enter}{F2}" : "{Esc}");
            model.own.push_back({description, saved ? TypedProcess(command) : "CD\\"});
            break;
        }
        case 1: {   // F2 on entry 1
            const std::string description = "K" + std::to_string(k) + "R" + n;
            change.keys = "{F2}" + std::string(model.own[0].description.size(), '\b') + description + "{Enter}";
            model.own[0].description = description;
            break;
        }
        case 2: {   // F3 on entry 1
            const std::string command = "echo p" + tag + n;
            change.keys = "{F3}{F6}" + command + "{Enter}{F2}";
            model.own[0].process = TypedProcess(command);
            break;
        }
        case 3: {   // F1
            const std::string title = "T" + tag + n;
            change.keys = "{F1}" + std::string(model.title.size(), '\b') + title + "{Enter}";
            model.title = title;
            break;
        }
        case 4:   // F6 of entry 1, tagged in editing mode
            change.keys = "{Esc}{Home}\x14{F3}{F6}";
            model.own.erase(model.own.begin());
            break;
        case 5:   // F7 of entry 1 into MAIN, then back: MAIN comes after every M menu
            change.keys = "{Esc}{Home}\x14{F3}{F7}MAIN{Enter}{Esc}" + std::string(9 - k, '-') + "{F3}";
            model.moved.push_back(model.own.front());
            model.own.erase(model.own.begin());
            std::sort(model.moved.begin(), model.moved.end());
            break;
        default:   // F4, the last: its menu's name comes after every other
            change.keys = "{F4}X" + std::to_string(k) + "{Enter}";
            model.newMenu = true;
            break;
        }
        std::stable_sort(model.own.begin(), model.own.end());
        change.after = model;
        changes.push_back(change);
    }
    return changes;
}

std::string LogPath(const std::string& folder, int k)
{
    return folder + "/shell" + std::to_string(k) + ".log";
}

void Append(const std::string& path, const std::string& text)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (descriptor >= 0) {
        [[maybe_unused]] const ssize_t written = write(descriptor, text.data(), text.size());
        close(descriptor);
    }
}

// Shell k in this (forked) process; it never returns.
[[noreturn]] void RunShellOfWorkload(int k, const std::string& directory, const std::string& logs)
{
    ScriptedBackend* host = new ScriptedBackend();
    InstallBackend(*host);
    MapDrive('C', directory.c_str());
    DosSetDrive(2);
    const std::string log = LogPath(logs, k);
    host->beforeExit = [host, log](int code) {
        if (code != scriptUsedUpExitCode)
            Append(log, "exit " + std::to_string(code) + ": " + host->Output() + "\n");
    };
    // The typist waits while the box says another shell is saving, as a
    // person does, instead of typing the next change into it.
    host->holdScript = [host] { return host->Row(11).find("Another Shell Is Saving A Change") != std::string::npos; };
    std::mt19937 random(static_cast<unsigned>(2000 + k));
    const int killAt = k <= killedShells ? 20 + static_cast<int>(random() % 60) : -1;
    host->Type("{F3}{F3}");
    const std::vector<Change> changes = PlanChanges(k);
    for (int i = 0; i < static_cast<int>(changes.size()); ++i) {
        if (i == killAt) {
            const int call = 5 + static_cast<int>(random() % 80);
            host->Do([host, call] { host->KillAtDosCall(call); });
        }
        host->Type(changes[static_cast<std::size_t>(i)].keys);
        // Reached once the shell waits for keys again, that is when the change
        // is over and shown.
        host->Pause(300).Do([log, i] { Append(log, "done " + std::to_string(i) + "\n"); });
    }
    std::string word = "qbkshell";
    std::string menu = OwnMenu(k);
    char* argv[] = {word.data(), menu.data()};
    SetCommandLine(2, argv);
    RunShell();
}

int ChangesShown(const std::string& logs, int k, std::string& trouble)
{
    const std::string text = ReadHostFile(LogPath(logs, k));
    int shown = 0;
    std::size_t at = 0;
    while ((at = text.find("done ", at)) != std::string::npos) {
        ++shown;
        at += 5;
    }
    if (text.find("exit ") != std::string::npos)
        trouble += text;
    return shown;
}

std::uint32_t OffsetAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i)
        offset |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 46 + i])) << (8 * i);
    return offset;
}

std::string TrimmedText(const std::string& record)
{
    const std::string text = record.substr(1, std::min<std::size_t>(45, static_cast<std::uint8_t>(record[0])));
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Title and entries of a menu file, each entry with its process's lines.
bool ReadMenu(const DirectorySnapshot& files, const std::string& name, std::string& title, std::vector<Entry>& entries)
{
    const auto menu = files.find(name + ".MNU");
    if (menu == files.end() || files.count("QBK72.DAT") == 0)
        return false;
    const std::string& bytes = menu->second;
    const std::string& store = files.at("QBK72.DAT");
    title = TrimmedText(bytes.substr(0, 50));
    entries.clear();
    for (std::size_t at = 50; at + 50 <= bytes.size(); at += 50) {
        Entry entry{TrimmedText(bytes.substr(at, 50)), ""};
        for (std::size_t line = OffsetAt(bytes, at); line < store.size();) {
            const std::size_t end = store.find('\x01', line);
            const std::string text = store.substr(line, end - line);
            if (text == "\x02" || end == std::string::npos)
                break;
            entry.process += (entry.process.empty() ? "" : "|") + text;
            line = end + 1;
        }
        entries.push_back(entry);
    }
    return true;
}

ShellModel FoundModel(const DirectorySnapshot& files, int k, const std::vector<Entry>& main)
{
    ShellModel found;
    ReadMenu(files, OwnMenu(k), found.title, found.own);
    const std::string prefix = "K" + std::to_string(k);
    for (const Entry& entry : main)
        if (entry.description.rfind(prefix, 0) == 0 && entry.description.size() > prefix.size() &&
            !std::isdigit(static_cast<unsigned char>(entry.description[prefix.size()])))
            found.moved.push_back(entry);
    std::sort(found.moved.begin(), found.moved.end());
    found.newMenu = files.count("X" + std::to_string(k) + ".MNU") == 1;
    return found;
}

// ---- Readers and an importer beside the shells ----

constexpr int exporterCount = 2;

// The text the importer writes, in one of its two states: all of its menu's
// entries and its title name the same state.
std::string ImportText(char state)
{
    std::string text = "[[menu]]\nname = \"IMP\"\ntitle = \"Imp " + std::string(1, state) + "\"\n";
    for (int n = 1; n <= 6; ++n) {
        const std::string entry = std::string("imp ") + state + " " + std::to_string(n);
        text += "\n[[menu.entry]]\ndescription = \"" + entry + "\"\nrun = [\" " + entry + "\"]\n";
    }
    return text;
}

// The text's lines, without their ends; a last line may go without one.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What is wrong in an export: an entry whose run is not a process of its own
// (another shell's, a piece of other lines), or the import's menu of two
// states at once. Empty when the text is of one state.
std::string TornEntries(const std::string& text)
{
    std::string trouble;
    std::string menu;
    std::string title;
    std::string description;
    for (const std::string& line : LinesOf(text)) {
        const auto Value = [&line](const char* key) {
            const std::string start = std::string(key) + " = \"";
            return line.rfind(start, 0) == 0 ? line.substr(start.size(), line.size() - start.size() - 1)
                                             : std::string();
        };
        if (!Value("name").empty())
            menu = Value("name");
        if (!Value("title").empty())
            title = Value("title");
        if (!Value("description").empty())
            description = Value("description");
        if (line.rfind("run = [", 0) != 0)
            continue;
        bool fits = false;
        if (menu == "IMP") {
            fits = title.size() == 5 && description.size() > 5 && description[4] == title[4] &&
                   line == "run = [\" " + description + "\"]";
        } else if (description == "MAIN0") {
            fits = line == "run = [\" main\"]";
        } else if (description.size() > 1 && description[0] == 'K' && std::isdigit(description[1])) {
            const std::string k(1, description[1]);
            fits = line.find(" k" + k) != std::string::npos || line.find(" echo a" + k + "-") != std::string::npos ||
                   line.find(" echo p" + k + "-") != std::string::npos || line == "run = [\"CD\\\\\"]";
        }
        if (!fits)
            trouble += menu + "/" + description + ": " + line + "\n";
    }
    return trouble;
}

// A machine without a screen in this (forked) process, on directory.
void StartReaderMachine(const std::string& directory)
{
    ScriptedBackend* host = new ScriptedBackend();
    InstallBackend(*host);
    MapDrive('C', directory.c_str());
    DosSetDrive(2);
}

// Exports until stop names a file that exists; each torn one is logged, each
// one done is counted by a line in done.
[[noreturn]] void RunExporter(const std::string& directory, const std::string& log, const std::string& done,
                              const std::string& stop)
{
    StartReaderMachine(directory);
    while (!std::filesystem::exists(stop)) {
        std::string text;
        AppendConfirmedMenusText(text);
        const std::string torn = TornEntries(text);
        if (!torn.empty())
            Append(log, "torn export:\n" + torn);
        Append(done, "x\n");
        // A breath between exports, so that on two cores the shells still run.
        usleep(2000);
    }
    _exit(0);
}

// Imports the two states of its menu one after the other, until it is killed.
[[noreturn]] void RunImporter(const std::string& directory)
{
    StartReaderMachine(directory);
    std::vector<ImportedMenu> states[2];
    std::vector<std::string> faults;
    ReadMenusText(ImportText('A'), "a.toml", states[0], faults);
    ReadMenusText(ImportText('B'), "b.toml", states[1], faults);
    // As a user runs imports: one now and then, not back to back, which would
    // take the lock again before the shells woken by its release could run.
    for (int round = 0;; ++round) {
        WriteImportedMenus(states[round % 2], "imp.toml", faults);
        usleep(20000);
    }
}

int LinesIn(const std::string& path)
{
    const std::string text = ReadHostFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The process that holds the directory's lock, from the kernel's table; 0: none.
pid_t LockHolder(const std::string& directory)
{
    struct stat status = {};
    if (stat(directory.c_str(), &status) != 0)
        return 0;
    const std::string text = ReadHostFile("/proc/locks");
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    for (const std::string& line : LinesOf(text)) {
        if (line.find("FLOCK") == std::string::npos || line.find("->") != std::string::npos ||
            line.find(inode) == std::string::npos)
            continue;
        const std::size_t write = line.find("WRITE ");
        if (write != std::string::npos)
            return static_cast<pid_t>(std::atoi(line.c_str() + write + 6));
    }
    return 0;
}

class SharedDirectoryLoadTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // On a memory file system where there is one: the figure here is how
        // the shells take turns, not how fast a disk flushes.
        char pattern[] = "/dev/shm/qbk-load-XXXXXX";
        shared = std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern) != nullptr ? pattern : directory;
        logs = directory;
        MapDrive('C', shared.c_str());
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (shared != directory)
            std::filesystem::remove_all(shared, ignored);
        ShellTest::TearDown();
    }

    std::string shared;
    std::string logs;
};

TEST_F(SharedDirectoryLoadTest, EightShellsKeepEveryChangeTheyShowedAsSaved)
{
    StoreBytes store;
    WriteHostFile(shared + "/MAIN.MNU", MenuFileBytes("Main", {{"MAIN0", store.Add({" main"})}}));
    for (int k = 1; k <= shellCount; ++k) {
        std::vector<MenuEntryBytes> entries;
        for (const Entry& entry : StartModel(k).own)
            entries.push_back({entry.description, store.Add({entry.process})});
        WriteHostFile(shared + "/" + OwnMenu(k) + ".MNU", MenuFileBytes(OwnMenu(k), entries));
    }
    WriteHostFile(shared + "/QBK72.DAT", store.bytes);

    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<pid_t> shells;
    for (int k = 1; k <= shellCount; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            RunShellOfWorkload(k, shared, logs);
        shells.push_back(pid);
    }
    // Beside them, two readers export in a loop and one more writer imports.
    const std::string exportLog = logs + "/exports.log";
    const std::string exportsDone = logs + "/exports.done";
    const std::string stopExports = logs + "/exports.stop";
    std::vector<pid_t> exporters;
    for (int e = 0; e < exporterCount; ++e) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            RunExporter(shared, exportLog, exportsDone, stopExports);
        exporters.push_back(pid);
    }
    const pid_t importer = fork();
    ASSERT_GE(pid_t{importer}, 0);
    if (importer == 0)
        RunImporter(shared);

    std::string trouble;
    for (int k = 1; k <= shellCount; ++k) {
        int status = 0;
        waitpid(shells[static_cast<std::size_t>(k - 1)], &status, 0);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        const bool ran = WIFEXITED(status) && WEXITSTATUS(status) == scriptUsedUpExitCode;
        EXPECT_TRUE(ran || (killed && k <= killedShells)) << "shell " << k << " stopped, status " << status;
    }
    std::vector<int> shown(shellCount + 1, 0);
    for (int k = 1; k <= shellCount; ++k)
        shown[static_cast<std::size_t>(k)] = ChangesShown(logs, k, trouble);
    EXPECT_EQ(trouble, "") << "no shell halted";

    // The importer stopped once its record is on the disk, in the middle of
    // putting its change in place: the readers read on through its record.
    bool stopped = false;
    for (int look = 0; look < 200000 && !stopped; ++look) {
        if (LockHolder(shared) != importer || !std::filesystem::exists(shared + "/.qbk-change/COMMIT")) {
            usleep(100);
            continue;
        }
        kill(importer, SIGSTOP);
        waitpid(importer, nullptr, WUNTRACED);
        stopped = std::filesystem::exists(shared + "/.qbk-change/COMMIT");
        if (!stopped)
            kill(importer, SIGCONT);
    }
    EXPECT_TRUE(stopped) << "the importer was never caught with its record on the disk";
    const int exportsBefore = LinesIn(exportsDone);
    bool readersWentOn = false;
    for (int look = 0; look < 600000 && !readersWentOn; ++look) {
        readersWentOn = LinesIn(exportsDone) >= exportsBefore + 2 * exporterCount;
        usleep(100);
    }
    EXPECT_TRUE(readersWentOn) << "the exports waited for the stopped writer";
    // Then killed there, and its change is finished by the next start.
    kill(importer, SIGKILL);
    waitpid(importer, nullptr, 0);
    WriteHostFile(stopExports, "");
    for (const pid_t exporter : exporters) {
        int status = 0;
        waitpid(exporter, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an exporter stopped, status " << status;
    }
    EXPECT_EQ(ReadHostFile(exportLog), "");
    EXPECT_GT(LinesIn(exportsDone), 0);

    // The next start finishes or drops what a killed shell left.
    NewHost();
    const ProgramRun again = RunShellWith({"MAIN"});
    EXPECT_EQ(again.exitCode, scriptUsedUpExitCode);
    const DirectorySnapshot found = SnapshotDirectory(shared);
    EXPECT_FALSE(HasChangeLeftovers(shared));
    EXPECT_EQ(CheckProcessOffsets(found), "");

    std::string mainTitle;
    std::vector<Entry> main;
    ASSERT_TRUE(ReadMenu(found, "MAIN", mainTitle, main));
    std::map<std::string, int> seen;
    for (const auto& [name, bytes] : found)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".MNU") {
            std::string title;
            std::vector<Entry> entries;
            ReadMenu(found, name.substr(0, name.size() - 4), title, entries);
            for (const Entry& entry : entries)
                seen[entry.description] += 1;
        }
    for (const auto& [description, count] : seen)
        EXPECT_EQ(count, 1) << description << " is there more than once";
    // The importer's menu is whole, of the one state or the other.
    std::string importedTitle;
    std::vector<Entry> imported;
    ASSERT_TRUE(ReadMenu(found, "IMP", importedTitle, imported));
    const char state = importedTitle.back();
    std::vector<Entry> whole;
    for (int n = 1; n <= 6; ++n) {
        const std::string entry = std::string("imp ") + state + " " + std::to_string(n);
        whole.push_back({entry, " " + entry});
    }
    EXPECT_EQ(imported, whole) << importedTitle;
    EXPECT_EQ(seen.count("MAIN0"), 1u);

    for (int k = 1; k <= shellCount; ++k) {
        SCOPED_TRACE("shell " + std::to_string(k));
        const std::vector<Change> changes = PlanChanges(k);
        const int done = shown[static_cast<std::size_t>(k)];
        const ShellModel foundModel = FoundModel(found, k, main);
        // A killed shell may have been killed inside the change after its
        // last shown one, before or after that change was decided.
        std::vector<ShellModel> allowed;
        const int last = k <= killedShells ? std::min(done + 1, changesPerShell) : done;
        for (int n = done; n <= last; ++n)
            allowed.push_back(n == 0 ? StartModel(k) : changes[static_cast<std::size_t>(n - 1)].after);
        if (k > killedShells) {
            EXPECT_EQ(done, changesPerShell);
        }
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), foundModel), allowed.end())
            << "title " << foundModel.title << ", " << foundModel.own.size() << " entries of its own, "
            << foundModel.moved.size() << " moved; expected " << allowed.front().title << ", "
            << allowed.front().own.size() << " and " << allowed.front().moved.size() << " after " << done << " changes";
    }
}

}   // namespace
