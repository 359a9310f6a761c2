// 8.3 names: what DOS accepts, how it matches a search pattern, and the short
// names host entries are listed under (FAT's NAME~N scheme for the long ones).
#include "platform/dos_state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <dirent.h>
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
// characters that DOS can hold, the base not yet cut to make room for ~N.
struct AliasStem
{
    std::string base;
    std::string extension;   // without the dot; empty for none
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
    stem.base.reserve(base.size());
    for (char c : base)
        if (c != ' ' && c != '.')
            stem.base += AliasCharacter(c);
    if (entry.isProgram && extension.empty())
        stem.extension = "EXE";
    for (char c : extension)
        if (c != ' ' && c != '.' && stem.extension.size() < 3)
            stem.extension += AliasCharacter(c);
    if (stem.base.empty())
        stem.base.push_back('_');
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
    return std::min(stem.base.size(), keep);
}

// Built in place: an alias is at most twelve characters, so it needs no heap,
// and a directory of thousands of long names tries one for each of them.
std::string MakeAlias(const AliasStem& stem, int number)
{
    char alias[16];
    const std::size_t kept = KeptBase(stem, DigitsOf(number));
    std::memcpy(alias, stem.base.data(), kept);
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
    if (!stem.extension.empty()) {
        alias[at++] = '.';
        std::memcpy(alias + at, stem.extension.data(), stem.extension.size());
        at += stem.extension.size();
    }
    return std::string(alias, at);
}

// A hashed set, because a directory of the host's programs holds thousands of
// names; only membership is asked, so the order of the names does not matter.
using TakenNames = std::unordered_set<std::string>;

bool IsTaken(const TakenNames& taken, const std::string& name)
{
    return taken.count(name) != 0;
}

// Gives entry the name unless another entry has it or it names a device.
bool ClaimName(HostEntry& entry, const std::string& name, TakenNames& taken)
{
    if (IsTaken(taken, name) || IsDeviceName(name))
        return false;
    entry.dosName = name;
    taken.insert(name);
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
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= '0' && c <= '9')
        return true;
    return punctuationAllowed.find(static_cast<char>(c)) != std::string_view::npos;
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
    if (!FillFormPart(dosName.substr(0, dosName.find('.')), name, 8))
        return false;
    const std::size_t dot = dosName.find('.');
    if (!FillFormPart(dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1), name + 8, 3))
        return false;
    for (int i = 0; i < 11; ++i)
        if (form[i] != '?' && form[i] != name[i])
            return false;
    return true;
}

void AssignDosNames(std::vector<HostEntry>& entries)
{
    TakenNames taken;
    taken.reserve(entries.size());
    std::vector<bool> named(entries.size(), false);
    // Names that are already 8.3 come first so that no alias can take one.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        HostEntry& entry = entries[i];
        if (entry.isProgram || entry.hostName.front() == '.' || !IsValidDosName(entry.hostName))
            continue;
        named[i] = ClaimName(entry, UpperDos(entry.hostName), taken);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        HostEntry& entry = entries[i];
        if (named[i] || !entry.isProgram || !IsValidDosName(entry.hostName + ".EXE"))
            continue;
        named[i] = ClaimName(entry, UpperDos(entry.hostName) + ".EXE", taken);
    }
    // Each alias is the lowest free number for its host name, as FAT gives them.
    // Aliases that share their cut base, digit count and extension compete for
    // the same numbers, and the numbers below the last one handed out among them
    // stay taken, so the search for the next one starts there: a directory of
    // thousands of long names sharing a prefix is named in one pass.
    std::unordered_map<std::string, int> nextNumber;   // cut base, digit count, extension -> lowest maybe free
    std::string key;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (named[i])
            continue;
        const AliasStem stem = StemOf(entries[i]);
        for (int digits = 1, first = 1; digits <= 6 && !named[i]; ++digits, first *= 10) {
            key.assign(stem.base, 0, KeptBase(stem, digits));
            key += static_cast<char>('0' + digits);
            key += '.';
            key += stem.extension;
            int& number = nextNumber.try_emplace(key, first).first->second;
            for (; number < first * 10; ++number) {
                const std::string alias = MakeAlias(stem, number);
                if (!IsTaken(taken, alias)) {
                    entries[i].dosName = alias;
                    taken.insert(alias);
                    named[i] = true;
                    ++number;
                    break;
                }
            }
        }
    }
}

// Describes the entry named path, relative to the open directory directoryFd
// (AT_FDCWD for a whole path): a listing asks the open directory for each of
// its names rather than walking the whole path for every one.
static void DescribeHostEntryAt(int directoryFd, const char* path, HostEntry& entry)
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
    PackModificationTime(status.st_mtime, entry);
    entry.described = true;
}

void DescribeHostEntry(const std::string& hostPath, HostEntry& entry)
{
    DescribeHostEntryAt(AT_FDCWD, hostPath.c_str(), entry);
}

bool ReadHostDirectory(const std::string& hostDirectory, std::vector<HostEntry>& entries, bool withStatus)
{
    entries.clear();
    DIR* directory = opendir(hostDirectory.c_str());
    if (directory == nullptr)
        return false;
    std::vector<std::string> names;
    while (const dirent* found = readdir(directory)) {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        if ((found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) &&
            IsLinkOutOfTheDrives(JoinHostPath(hostDirectory, found->d_name)))
            continue;
        names.emplace_back(found->d_name);
    }
    // The names are sorted alone: moving whole entries about costs more than
    // comparing the names of a directory of thousands.
    std::sort(names.begin(), names.end());
    entries.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        entries[i].hostName = std::move(names[i]);
    // The DOS names need the status only of names without a dot, which may be
    // programs; a lookup in a large directory asks for no more than that.
    const int directoryFd = dirfd(directory);
    for (HostEntry& entry : entries)
        if (withStatus || entry.hostName.find('.') == std::string::npos) {
            if (directoryFd >= 0)
                DescribeHostEntryAt(directoryFd, entry.hostName.c_str(), entry);
            else
                DescribeHostEntry(JoinHostPath(hostDirectory, entry.hostName), entry);
        }
    closedir(directory);
    AssignDosNames(entries);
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
