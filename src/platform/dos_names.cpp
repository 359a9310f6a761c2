// 8.3 names: what DOS accepts, how it matches a search pattern, and the short
// names host entries are listed under (FAT's NAME~N scheme for the long ones).
#include "platform/dos_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr std::string_view deviceNames[] = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
};

constexpr std::string_view punctuationAllowed = "!#$%&'()-@^_`{}~";

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

bool AllNameCharacters(std::string_view part)
{
    for (char c : part)
        if (!IsDosNameCharacter(static_cast<std::uint8_t>(c)))
            return false;
    return true;
}

// Fills one part of the match form: * turns the rest of the part into ?.
bool FillFormPart(std::string_view part, char* form, int width)
{
    int at = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '*') {
            while (at < width)
                form[at++] = '?';
            return true;   // DOS ignores what follows a * within the part
        }
        if (at >= width)
            return false;
        if (c != '?' && !IsDosNameCharacter(static_cast<std::uint8_t>(c)))
            return false;
        form[at++] = UpperAscii(c);
    }
    while (at < width)
        form[at++] = ' ';
    return true;
}

// A name's character for an alias: what DOS cannot hold becomes '_'.
char AliasCharacter(char c)
{
    const char upper = UpperAscii(c);
    return IsDosNameCharacter(static_cast<std::uint8_t>(upper)) ? upper : '_';
}

// The parts of an alias that do not depend on its number: the host name's
// characters that DOS can hold, the base cut to the six an alias keeps at most.
// Fixed places, because a directory of thousands of long names makes one for
// each of them.
struct AliasStem
{
    char base[6] = {};
    std::uint8_t baseLength = 0;
    char extension[3] = {};
    std::uint8_t extensionLength = 0;   // without the dot; 0 for none

    bool operator==(const AliasStem& other) const
    {
        return baseLength == other.baseLength && extensionLength == other.extensionLength &&
               std::memcmp(base, other.base, baseLength) == 0 &&
               std::memcmp(extension, other.extension, extensionLength) == 0;
    }
};

AliasStem StemOf(const HostEntry& entry)
{
    std::string_view name = entry.hostName;
    while (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    std::string_view base = name;
    std::string_view extension;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    AliasStem stem;
    for (std::size_t i = 0; i < base.size() && stem.baseLength < sizeof stem.base; ++i)
        if (base[i] != ' ' && base[i] != '.')
            stem.base[stem.baseLength++] = AliasCharacter(base[i]);
    if (entry.isProgram && extension.empty()) {
        std::memcpy(stem.extension, "EXE", 3);
        stem.extensionLength = 3;
    }
    for (std::size_t i = 0; i < extension.size() && stem.extensionLength < sizeof stem.extension; ++i)
        if (extension[i] != ' ' && extension[i] != '.')
            stem.extension[stem.extensionLength++] = AliasCharacter(extension[i]);
    if (stem.baseLength == 0)
        stem.base[stem.baseLength++] = '_';
    return stem;
}

int DigitsOf(int number)
{
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

// How much of the base an alias whose number has this many digits keeps.
std::size_t KeptBase(const AliasStem& stem, int digits)
{
    const std::size_t keep = std::min<std::size_t>(6, 8 - 1 - static_cast<std::size_t>(digits));
    return std::min<std::size_t>(stem.baseLength, keep);
}

// An alias is at most twelve characters, so it is built in place; returns its length.
std::size_t MakeAlias(const AliasStem& stem, int number, char (&alias)[16])
{
    const std::size_t kept = KeptBase(stem, DigitsOf(number));
    std::memcpy(alias, stem.base, kept);
    std::size_t at = kept;
    alias[at++] = '~';
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        alias[at++] = digits[--count];
    if (stem.extensionLength > 0) {
        alias[at++] = '.';
        std::memcpy(alias + at, stem.extension, stem.extensionLength);
        at += stem.extensionLength;
    }
    return at;
}

// Names of at most fifteen characters (every 8.3 name, every alias and the keys
// of the alias search), each with a number. They are kept in place in an open
// table: a directory of the host's programs holds thousands of names and asks
// the table a few times for each, so a node and a string per name would cost
// more than the naming itself.
class ShortNames
{
public:
    explicit ShortNames(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        slots.resize(capacity);
    }

    // The number kept with name; inserted with value when name is new.
    int& At(std::string_view name, int value, bool* inserted = nullptr)
    {
        if ((count + 1) * 2 > slots.size())
            Grow();
        const Slot key = KeyOf(name);
        std::size_t at = PlaceOf(key);
        while (!slots[at].IsFree()) {
            if (slots[at].low == key.low && slots[at].high == key.high) {
                if (inserted != nullptr)
                    *inserted = false;
                return slots[at].value;
            }
            at = (at + 1) & (slots.size() - 1);
        }
        slots[at] = key;
        slots[at].value = value;
        ++count;
        if (inserted != nullptr)
            *inserted = true;
        return slots[at].value;
    }

    // True when name was not there and now is.
    bool Insert(std::string_view name)
    {
        bool inserted = false;
        At(name, 0, &inserted);
        return inserted;
    }

private:
    // The characters padded with zeros; no name is empty, so all zeros is a free slot.
    struct Slot
    {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        int value = 0;

        bool IsFree() const { return low == 0 && high == 0; }
    };

    static Slot KeyOf(std::string_view name)
    {
        assert(!name.empty() && name.size() <= 15);
        char bytes[16] = {};
        std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), 15));
        Slot key;
        std::memcpy(&key.low, bytes, 8);
        std::memcpy(&key.high, bytes + 8, 8);
        return key;
    }

    std::size_t PlaceOf(const Slot& key) const
    {
        // Every bit of the characters reaches the place: aliases differ only
        // in their last digits.
        std::uint64_t mixed = key.low ^ (key.high * 0x9E3779B97F4A7C15ull);
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(mixed ^ (mixed >> 31)) & (slots.size() - 1);
    }

    void Grow()
    {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        for (const Slot& slot : old) {
            if (slot.IsFree())
                continue;
            std::size_t at = PlaceOf(slot);
            while (!slots[at].IsFree())
                at = (at + 1) & (slots.size() - 1);
            slots[at] = slot;
        }
    }

    std::vector<Slot> slots;
    std::size_t count = 0;
};

// Gives entry the name unless another entry has it or it names a device.
bool ClaimName(HostEntry& entry, const std::string& name, ShortNames& taken)
{
    if (IsDeviceName(name) || !taken.Insert(name))
        return false;
    entry.dosName = name;
    return true;
}

void PackModificationTime(std::time_t when, HostEntry& entry)
{
    std::tm local = {};
    if (localtime_r(&when, &local) == nullptr) {
        entry.packedDate = PackDosDate(1980, 1, 1);
        entry.packedTime = 0;
        return;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        entry.packedDate = PackDosDate(1980, 1, 1);
        entry.packedTime = PackDosTime(0, 0, 0);
    } else if (year > 2107) {
        entry.packedDate = PackDosDate(2107, 12, 31);
        entry.packedTime = PackDosTime(23, 59, 58);
    } else {
        entry.packedDate = PackDosDate(year, local.tm_mon + 1, local.tm_mday);
        // A leap second (60) would overflow the five bits of halved seconds.
        entry.packedTime = PackDosTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    }
}

bool IsInsideSomeRoot(const std::string& hostPath)
{
    for (int drive = 1; drive <= maxDrives; ++drive) {
        const std::string& root = dos.root[drive];
        if (root.empty())
            continue;
        if (root == "/" || hostPath == root ||
            (hostPath.size() > root.size() && hostPath.compare(0, root.size(), root) == 0 &&
             hostPath[root.size()] == '/'))
            return true;
    }
    return false;
}

// A link that leads out of every drive would let a DOS name read or write a host
// file the drives do not hold, so DOS does not see it. A link to nothing counts
// by where its target would be; one whose target cannot be placed is left out.
bool IsLinkOutOfTheDrives(const std::string& hostPath)
{
    struct stat status = {};
    if (lstat(hostPath.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return false;
    if (char* target = realpath(hostPath.c_str(), nullptr)) {
        const bool inside = IsInsideSomeRoot(target);
        std::free(target);
        return !inside;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(hostPath.c_str(), link, sizeof link - 1);
    if (length <= 0)
        return true;
    std::string targetPath(link, static_cast<std::size_t>(length));
    if (targetPath.front() != '/')
        targetPath = hostPath.substr(0, hostPath.rfind('/') + 1) + targetPath;
    const std::size_t slash = targetPath.rfind('/');
    const std::string parent = slash == 0 ? "/" : targetPath.substr(0, slash);
    char* placed = realpath(parent.c_str(), nullptr);
    if (placed == nullptr)
        return true;
    const bool inside = IsInsideSomeRoot(JoinHostPath(placed, targetPath.substr(slash + 1)));
    std::free(placed);
    return !inside;
}

}  // namespace

bool IsDosNameCharacter(std::uint8_t c)
{
    // Asked for every character of every name a listing hands out.
    static constexpr auto allowed = [] {
        std::array<bool, 256> table = {};
        for (int i = 'A'; i <= 'Z'; ++i)
            table[i] = true;
        for (int i = 'a'; i <= 'z'; ++i)
            table[i] = true;
        for (int i = '0'; i <= '9'; ++i)
            table[i] = true;
        for (char punctuation : punctuationAllowed)
            table[static_cast<std::uint8_t>(punctuation)] = true;
        return table;
    }();
    return allowed[c];
}

std::string UpperDos(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        c = UpperAscii(c);
    return upper;
}

bool IsDeviceName(std::string_view name)
{
    const std::size_t dot = name.find('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    for (std::string_view device : deviceNames)
        if (SameIgnoringCase(base, device))
            return true;
    return false;
}

bool IsValidDosName(std::string_view name)
{
    const std::size_t dot = name.find('.');
    std::string_view base = name;
    std::string_view extension;
    if (dot != std::string_view::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
        if (extension.empty() || extension.find('.') != std::string_view::npos)
            return false;
    }
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 && AllNameCharacters(base) &&
           AllNameCharacters(extension);
}

bool IsCreatableDosName(const Text& name)
{
    return IsValidDosName(name.View()) && !IsDeviceName(name.View());
}

bool ParseSearchPattern(std::string_view pattern, char form[11])
{
    if (pattern.empty())
        return false;
    const std::size_t dot = pattern.find('.');
    std::string_view base = pattern;
    std::string_view extension;
    if (dot != std::string_view::npos) {
        base = pattern.substr(0, dot);
        extension = pattern.substr(dot + 1);
        if (extension.find('.') != std::string_view::npos)
            return false;
    }
    if (base.empty())
        return false;
    return FillFormPart(base, form, 8) && FillFormPart(extension, form + 8, 3);
}

bool PatternHasWildcards(std::string_view pattern)
{
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool MatchesSearchForm(const char form[11], std::string_view dosName)
{
    char name[11];
    if (dosName == "." || dosName == "..") {
        // The dot entries have no name of their own; only a pattern that takes
        // any name and any extension finds them.
        for (int i = 0; i < 11; ++i)
            if (form[i] != '?')
                return false;
        return true;
    }
    const std::size_t dot = dosName.find('.');
    if (!FillFormPart(dosName.substr(0, dot), name, 8))
        return false;
    if (!FillFormPart(dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1), name + 8, 3))
        return false;
    for (int i = 0; i < 11; ++i)
        if (form[i] != '?' && form[i] != name[i])
            return false;
    return true;
}

void AssignDosNames(std::vector<HostEntry>& entries, const std::vector<KeptAlias>& kept)
{
    ShortNames taken(entries.size());
    std::vector<bool> named(entries.size(), false);
    // Names that are already 8.3 come first so that no alias can take one.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        HostEntry& entry = entries[i];
        if (entry.isProgram || entry.hostName.front() == '.' || !IsValidDosName(entry.hostName))
            continue;
        named[i] = ClaimName(entry, UpperDos(entry.hostName), taken);
    }
    // A program has no extension of its own, so NAME.EXE is valid when NAME is.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        HostEntry& entry = entries[i];
        if (named[i] || !entry.isProgram || entry.hostName.front() == '.' || !IsValidDosName(entry.hostName))
            continue;
        named[i] = ClaimName(entry, UpperDos(entry.hostName) + ".EXE", taken);
    }
    // A kept alias goes back to its host file before any alias is computed, so
    // that a new neighbour is given the next free number instead of this one.
    if (!kept.empty()) {
        std::unordered_map<std::string_view, std::string_view> aliasOf;
        for (const KeptAlias& keep : kept)
            aliasOf.emplace(keep.hostName, keep.alias);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto found = named[i] ? aliasOf.end() : aliasOf.find(entries[i].hostName);
            if (found != aliasOf.end() && IsValidDosName(found->second))
                named[i] = ClaimName(entries[i], std::string(found->second), taken);
        }
    }
    // Each alias is the lowest free number for its host name, as FAT gives them.
    // Aliases that share their cut base, digit count and extension compete for
    // the same numbers, and the numbers below the last one handed out among them
    // stay taken, so the search for the next one starts there: a directory of
    // thousands of long names sharing a prefix is named in one pass. For the
    // same reason a stem starts at the digit count where its last alias was
    // found, as the counts below it have no number left.
    ShortNames nextNumber(64);   // cut base, digit count, extension -> lowest maybe free
    ShortNames stemDigits(64);   // base, extension -> digit count to start at
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (named[i])
            continue;
        const AliasStem stem = StemOf(entries[i]);
        char key[16];
        std::memcpy(key, stem.base, stem.baseLength);
        std::size_t keyLength = stem.baseLength;
        key[keyLength++] = '.';
        std::memcpy(key + keyLength, stem.extension, stem.extensionLength);
        keyLength += stem.extensionLength;
        int& startDigits = stemDigits.At(std::string_view(key, keyLength), 1);
        int first = 1;
        for (int digits = 1; digits < startDigits; ++digits)
            first *= 10;
        for (int digits = startDigits; digits <= 6 && !named[i]; ++digits, first *= 10) {
            keyLength = KeptBase(stem, digits);
            std::memcpy(key, stem.base, keyLength);
            key[keyLength++] = static_cast<char>('0' + digits);
            key[keyLength++] = '.';
            std::memcpy(key + keyLength, stem.extension, stem.extensionLength);
            keyLength += stem.extensionLength;
            int& number = nextNumber.At(std::string_view(key, keyLength), first);
            for (; number < first * 10; ++number) {
                char alias[16];
                const std::size_t length = MakeAlias(stem, number, alias);
                if (taken.Insert(std::string_view(alias, length))) {
                    entries[i].dosName.assign(alias, length);
                    named[i] = true;
                    startDigits = digits;
                    ++number;
                    break;
                }
            }
        }
    }
}

// Describes the entry named path, relative to the open directory directoryFd
// (AT_FDCWD for a whole path): a listing asks the open directory for each of
// its names rather than walking the whole path for every one. With modified,
// the modification time is left there for the caller to pack.
static void DescribeHostEntryAt(int directoryFd, const char* path, HostEntry& entry,
                                std::time_t* modified = nullptr)
{
    struct stat status = {};
    // Links are followed as the host follows them; a dangling one is listed as
    // what it is on its own.
    if (fstatat(directoryFd, path, &status, 0) != 0 && fstatat(directoryFd, path, &status, AT_SYMLINK_NOFOLLOW) != 0)
        status = {};
    entry.isDirectory = S_ISDIR(status.st_mode);
    entry.isRegular = S_ISREG(status.st_mode);
    entry.isProgram = entry.isRegular && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
                      entry.hostName.find('.') == std::string::npos;
    // Leading dots start no extension, as the alias sees it.
    const std::size_t first = entry.hostName.find_first_not_of('.');
    const std::size_t dot = entry.hostName.rfind('.');
    entry.longExtension = first != std::string::npos && dot != std::string::npos && dot > first &&
                          entry.hostName.size() - dot - 1 > 3;
    std::uint8_t attribute = entry.isDirectory ? attrDirectory : entry.isRegular ? attrArchive : attrSystem;
    if ((status.st_mode & S_IWUSR) == 0)
        attribute |= attrReadOnly;
    if (!entry.hostName.empty() && entry.hostName.front() == '.')
        attribute |= attrHidden;
    entry.attribute = attribute;
    entry.size = 0;
    if (entry.isRegular)
        entry.size = status.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(status.st_size);
    if (modified != nullptr)
        *modified = status.st_mtime;
    else
        PackModificationTime(status.st_mtime, entry);
    entry.described = true;
}

void DescribeHostEntry(const std::string& hostPath, HostEntry& entry)
{
    DescribeHostEntryAt(AT_FDCWD, hostPath.c_str(), entry);
}

namespace
{

// The entries to describe, all named relative to one open directory, with a
// place for each one's modification time; each thread takes the next chunk.
struct DescribeWork
{
    static constexpr std::size_t chunk = 256;

    int directoryFd = -1;
    HostEntry* const* entries = nullptr;
    std::time_t* modified = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
};

void* DescribeChunks(void* argument)
{
    DescribeWork& work = *static_cast<DescribeWork*>(argument);
    for (;;) {
        const std::size_t first = work.next.fetch_add(DescribeWork::chunk, std::memory_order_relaxed);
        if (first >= work.count)
            return nullptr;
        const std::size_t last = std::min(first + DescribeWork::chunk, work.count);
        for (std::size_t i = first; i < last; ++i)
            DescribeHostEntryAt(work.directoryFd, work.entries[i]->hostName.c_str(), *work.entries[i],
                                &work.modified[i]);
    }
}

// A name's place in the order of a directory: the eight characters after the
// start that all its names share, as a number that orders as they do, and the
// name itself for when those agree.
struct NameKey
{
    std::uint64_t next8 = 0;
    std::string_view name;
    std::uint32_t index = 0;
};

// The entries' places in host-name order. The names of a directory often share
// a long start (IMG_0001.JPG, IMG_0002.JPG, ...), which every comparison would
// read again; the characters after it mostly decide at once.
std::vector<NameKey> NamesInOrder(const std::vector<HostEntry>& entries)
{
    std::size_t shared = entries.empty() ? 0 : entries[0].hostName.size();
    for (const HostEntry& entry : entries) {
        const std::string& name = entry.hostName;
        std::size_t same = 0;
        while (same < shared && same < name.size() && name[same] == entries[0].hostName[same])
            ++same;
        shared = same;
    }
    std::vector<NameKey> keys(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].hostName;
        NameKey& key = keys[i];
        key.name = std::string_view(name).substr(shared);
        // A name that ends within the eight is padded with zeros, which no name holds.
        for (std::size_t at = 0; at < 8; ++at)
            key.next8 = key.next8 << 8 | (at < key.name.size() ? static_cast<std::uint8_t>(key.name[at]) : 0);
        key.index = static_cast<std::uint32_t>(i);
    }
    std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) {
        if (a.next8 != b.next8)
            return a.next8 < b.next8;
        return a.name < b.name;
    });
    return keys;
}

// The processors this process may run on, not all the machine has.
std::size_t UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

// Nearly all the time a directory of many thousands of names takes to read goes
// into asking the host for each one's status, and the kernel answers those for
// one directory side by side: a large listing asks from a few threads at once,
// while the calling thread does alongside() and then joins in. A thread that
// cannot be started leaves its share to the others, and the threads take no
// signals, which stay with the program's own thread. The times are turned into
// local ones afterwards, in one thread: the C library serialises that
// conversion, and files written together share their time.
void DescribeEntries(int directoryFd, const std::vector<HostEntry*>& wanted, const std::function<void()>& alongside)
{
    constexpr std::size_t namesPerThread = 2048;
    constexpr std::size_t mostThreads = 16;
    const std::size_t threads =
        std::max<std::size_t>(1, std::min({mostThreads, UsableProcessors(), wanted.size() / namesPerThread}));
    std::vector<std::time_t> modified(wanted.size());
    DescribeWork work;
    work.directoryFd = directoryFd;
    work.entries = wanted.data();
    work.modified = modified.data();
    work.count = wanted.size();
    pthread_t started[mostThreads];
    bool running[mostThreads] = {};
    if (threads > 1) {
        sigset_t all;
        sigset_t kept;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &kept);
        for (std::size_t t = 1; t < threads; ++t)
            running[t] = pthread_create(&started[t], nullptr, DescribeChunks, &work) == 0;
        pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    }
    alongside();
    DescribeChunks(&work);
    for (std::size_t t = 1; t < threads; ++t)
        if (running[t])
            pthread_join(started[t], nullptr);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (i > 0 && modified[i] == modified[i - 1]) {
            wanted[i]->packedTime = wanted[i - 1]->packedTime;
            wanted[i]->packedDate = wanted[i - 1]->packedDate;
        } else {
            PackModificationTime(modified[i], *wanted[i]);
        }
    }
}

}  // namespace

void DescribeHostEntries(const std::string& hostDirectory, const std::vector<HostEntry*>& wanted)
{
    const int directoryFd =
        wanted.empty() ? -1 : open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        for (HostEntry* entry : wanted)
            DescribeHostEntry(JoinHostPath(hostDirectory, entry->hostName), *entry);
        return;
    }
    DescribeEntries(directoryFd, wanted, [] {});
    close(directoryFd);
}

bool ReadHostDirectory(const std::string& hostDirectory, std::vector<HostEntry>& entries, bool withStatus)
{
    entries.clear();
    DIR* directory = opendir(hostDirectory.c_str());
    if (directory == nullptr)
        return false;
    // The names alone first: growing a list of whole entries moves them about.
    std::vector<std::string> names;
    while (const dirent* found = readdir(directory)) {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        if ((found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) &&
            IsLinkOutOfTheDrives(JoinHostPath(hostDirectory, found->d_name)))
            continue;
        names.emplace_back(found->d_name);
    }
    std::vector<HostEntry> read(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        read[i].hostName = std::move(names[i]);
    // The DOS names need the status only of names without a dot, which may be
    // programs; a lookup in a large directory asks for no more than that.
    std::vector<HostEntry*> wanted;
    for (HostEntry& entry : read)
        if (withStatus || entry.hostName.find('.') == std::string::npos)
            wanted.push_back(&entry);
    // The names are put in order while the host is asked for their status: the
    // sort reads only the names, the status fills in only the rest.
    std::vector<NameKey> order;
    const auto sortByName = [&] { order = NamesInOrder(read); };
    const int directoryFd = dirfd(directory);
    if (directoryFd >= 0) {
        DescribeEntries(directoryFd, wanted, sortByName);
    } else {
        sortByName();
        for (HostEntry* entry : wanted)
            DescribeHostEntry(JoinHostPath(hostDirectory, entry->hostName), *entry);
    }
    closedir(directory);
    entries.reserve(read.size());
    for (const NameKey& key : order)
        entries.push_back(std::move(read[key.index]));
    AssignDosNames(entries, KeptAliasesOf(hostDirectory));
    return true;
}

bool FindHostEntry(const std::string& hostDirectory, std::string_view name, HostEntry& entry)
{
    // The upper-case host name, when it exists, is always listed under itself:
    // it sorts before every other spelling of it, so no alias can be in its way.
    // A program without extension is the exception: it is listed as NAME.EXE,
    // and NAME may be another host file's, so the listing decides.
    const std::string upper = UpperDos(name);
    struct stat status = {};
    if (IsValidDosName(upper) && lstat(JoinHostPath(hostDirectory, upper).c_str(), &status) == 0 &&
        !(S_ISLNK(status.st_mode) && IsLinkOutOfTheDrives(JoinHostPath(hostDirectory, upper)))) {
        HostEntry found;
        found.hostName = upper;
        DescribeHostEntry(JoinHostPath(hostDirectory, upper), found);
        if (!found.isProgram) {
            found.dosName = upper;
            entry = found;
            return true;
        }
    }
    std::vector<HostEntry> entries;
    if (!ReadHostDirectory(hostDirectory, entries, false))
        return false;
    const HostEntry* found = nullptr;
    for (const HostEntry& candidate : entries)
        if (candidate.dosName == upper) {
            found = &candidate;
            break;
        }
    for (std::size_t i = 0; found == nullptr && i < entries.size(); ++i)
        if (SameIgnoringCase(entries[i].hostName, name))
            found = &entries[i];
    if (found == nullptr)
        return false;
    entry = *found;
    DescribeHostEntry(JoinHostPath(hostDirectory, entry.hostName), entry);
    return true;
}

std::string JoinHostPath(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}
