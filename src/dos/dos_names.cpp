// 8.3 names: what DOS accepts, how it matches a search pattern, and the short
// names host entries are listed under (FAT's NAME~N scheme for the long ones).
#include "dos/dos_state.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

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
    at = static_cast<std::size_t>(std::to_chars(alias + at, alias + sizeof alias, number).ptr - alias);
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

}   // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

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
