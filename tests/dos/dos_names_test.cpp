// The focus of this file: which names DOS accepts, how patterns match, and the
// short names host entries are listed under.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_state.h"
#include "dos/dos_test_tree.h"

namespace
{

struct NameCase
{
    const char* name;
    bool valid;
};

TEST(DosNamesTest, AcceptsOnlyEightDotThreeNamesFromTheDosSet)
{
    constexpr NameCase cases[] = {
        {"QBK72.DAT", true},
        {"qbk72.Dat", true},
        {"A", true},
        {"ABCDEFGH.XYZ", true},
        {"RN.BAT", true},
        {"$~!#%&'().@^_", false},
        {"$~!#%&'(", true},
        {"A-B_C.{}~", true},
        {"", false},
        {".", false},
        {"..", false},
        {".PROFILE", false},
        {"A.", false},
        {"ABCDEFGHI.TXT", false},
        {"A.TOOL", false},
        {"A.B.C", false},
        {"A B.TXT", false},
        {"A+B", false},
        {"A*B", false},
        {"A?B", false},
        {"C:X", false},
        {"A\\B", false},
        {"A/B", false},
        {"A\"B", false},
        {"A<B", false},
        {"\x80"
         "ABC",
         false},
        {"A\tB", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidDosName(c.name), c.valid);
    }
}

TEST(DosNamesTest, KnowsDeviceNamesWithOrWithoutExtension)
{
    for (const char* device :
         {"CON", "prn", "Aux", "NUL", "COM1", "COM4", "LPT1", "LPT3", "CLOCK$", "con.txt", "NUL.DAT", "lpt2.x"}) {
        SCOPED_TRACE(device);
        EXPECT_TRUE(IsDeviceName(device));
    }
    for (const char* name : {"CONS", "COM5", "LPT4", "COM", "NULL.DAT", "XCON", "CLOCK"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsDeviceName(name));
    }
}

struct MatchCase
{
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(DosNamesTest, MatchesPatternsPartByPartAsDosDoes)
{
    constexpr MatchCase cases[] = {
        {"*.MNU", "MAIN.MNU", true},
        {"*.mnu", "MAIN.MNU", true},
        {"*.MNU", "MAIN.MN", false},
        {"*.MNU", "MAIN", false},
        {"*.*", "MAIN", true},
        {"*.*", "MAIN.MNU", true},
        {"*", "MAIN", true},
        {"*", "MAIN.MNU", false},
        {"M?IN.*", "MAIN.X", true},
        {"M?IN.*", "MIN.X", false},
        {"????????.???", "A.B", true},
        {"A*.B*", "ABC.BAT", true},
        {"A*X.TXT", "ABC.TXT", true},
        {"RN.BAT", "RN.BAT", true},
        {"RN.BAT", "RN.BAK", false},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*.MNU", "..", false},
        {"*", ".", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        char form[11];
        ASSERT_TRUE(ParseSearchPattern(c.pattern, form));
        EXPECT_EQ(MatchesSearchForm(form, c.name), c.matches);
    }
    char form[11];
    for (const char* bad : {"", ".MNU", "A.B.C", "ABCDEFGHI", "A.BCDE", "A+B.*"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseSearchPattern(bad, form));
    }
}

std::vector<HostEntry> Entries(const std::vector<std::string>& hostNames)
{
    std::vector<HostEntry> entries;
    for (const std::string& name : hostNames) {
        HostEntry entry;
        entry.hostName = name;
        entry.isRegular = true;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> DosNames(const std::vector<HostEntry>& entries)
{
    std::vector<std::string> names;
    for (const HostEntry& entry : entries)
        names.push_back(entry.dosName);
    return names;
}

TEST(DosNamesTest, GivesAliasesInHostNameOrderAroundTheNamesThatAreAlready83)
{
    // Sorted host order, as ReadHostDirectory hands them over.
    const std::vector<std::string> hostNames = {
        ".bashrc",       "LONGNA~1.TXT",  "Long Name.txt", "README",  "a.b.c",
        "longname.text", "longname1.txt", "longname2.txt", "my file", "rn.bat",
    };
    const std::vector<std::string> expected = {
        "BASHRC~1",       // leading dot dropped
        "LONGNA~1.TXT",   // already 8.3: keeps its name, so the aliases step round it
        "LONGNA~2.TXT",   // spaces dropped
        "README",
        "AB~1.C",   // the last dot starts the extension; other dots dropped
        "LONGNA~1.TEX", "LONGNA~3.TXT", "LONGNA~4.TXT", "MYFILE~1", "RN.BAT",
    };
    // The same directory read again gives the same names.
    for (int reading = 1; reading <= 2; ++reading) {
        SCOPED_TRACE(reading);
        std::vector<HostEntry> entries = Entries(hostNames);
        AssignDosNames(entries);
        EXPECT_EQ(DosNames(entries), expected);
    }
}

TEST(DosNamesTest, CaseVariantsOfOneNameGetOneNameAndAnAlias)
{
    std::vector<HostEntry> entries = Entries({"RN.BAT", "Rn.Bat", "rn.bat"});
    AssignDosNames(entries);
    EXPECT_EQ(DosNames(entries), (std::vector<std::string>{"RN.BAT", "RN~1.BAT", "RN~2.BAT"}));
}

TEST(DosNamesTest, NumbersPastNineShortenTheNameToKeepEightCharacters)
{
    std::vector<std::string> hostNames;
    for (int i = 10; i <= 21; ++i)
        hostNames.push_back("verylongname" + std::to_string(i));
    std::vector<HostEntry> entries = Entries(hostNames);
    AssignDosNames(entries);
    EXPECT_EQ(entries[0].dosName, "VERYLO~1");
    EXPECT_EQ(entries[8].dosName, "VERYLO~9");
    EXPECT_EQ(entries[9].dosName, "VERYL~10");
    EXPECT_EQ(entries[11].dosName, "VERYL~12");
}

// A directory of many long names that share their start: every alias is still
// the lowest number free for it in host-name order, across the points where a
// longer number cuts the name shorter, and around 8.3 names that hold an alias's form.
TEST(DosNamesTest, ManyLongNamesSharingAPrefixGetTheLowestFreeNumbers)
{
    std::vector<std::string> hostNames = {"LONG~150.TXT", "LONGF~10.TXT", "LONGFI~3.TXT"};
    char name[32];
    for (int i = 1; i <= 1200; ++i) {
        std::snprintf(name, sizeof name, "longfile_%04d.txt", i);
        hostNames.push_back(name);
        if (i % 7 == 0) {
            std::snprintf(name, sizeof name, "longfix_%04d.txt", i);
            hostNames.push_back(name);
        }
    }
    std::sort(hostNames.begin(), hostNames.end());
    std::vector<HostEntry> entries = Entries(hostNames);
    AssignDosNames(entries);

    // The rule itself, one number after the other, as the short names were first made.
    std::set<std::string> taken = {"LONG~150.TXT", "LONGF~10.TXT", "LONGFI~3.TXT"};
    for (const HostEntry& entry : entries) {
        SCOPED_TRACE(entry.hostName);
        if (taken.count(entry.hostName) != 0) {
            EXPECT_EQ(entry.dosName, entry.hostName);
            continue;
        }
        std::string base = entry.hostName.substr(0, entry.hostName.find('.'));
        for (char& c : base)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string expected;
        for (int number = 1; expected.empty(); ++number) {
            const std::string tail = "~" + std::to_string(number);
            const std::string alias = base.substr(0, std::min<std::size_t>(6, 8 - tail.size())) + tail + ".TXT";
            if (taken.insert(alias).second)
                expected = alias;
        }
        EXPECT_EQ(entry.dosName, expected);
    }
    EXPECT_EQ(entries.back().dosName, "LON~1374.TXT");   // 996 numbers below 1000 were free
}

TEST(DosNamesTest, ProgramsWithoutExtensionAreListedAsExe)
{
    std::vector<HostEntry> entries = Entries({"LS.EXE", "cat", "firefox-esr", "ls", "notes"});
    entries[1].isProgram = true;
    entries[2].isProgram = true;
    entries[3].isProgram = true;
    AssignDosNames(entries);
    // ls collides with a real LS.EXE, so it gets an alias that keeps the extension;
    // notes is not executable and stays without one.
    EXPECT_EQ(DosNames(entries), (std::vector<std::string>{"LS.EXE", "CAT.EXE", "FIREFO~1.EXE", "LS~1.EXE", "NOTES"}));
}

TEST(DosNamesTest, HostNamesThatAreDevicesOrOddCharactersGetAliases)
{
    std::vector<HostEntry> entries = Entries({"a+b.txt", "aux.c", "con", "\xC3\xA4pfel.txt"});
    AssignDosNames(entries);
    EXPECT_EQ(DosNames(entries), (std::vector<std::string>{"A_B~1.TXT", "AUX~1.C", "CON~1", "__PFEL~1.TXT"}));
    for (const HostEntry& entry : entries) {
        SCOPED_TRACE(entry.dosName);
        EXPECT_FALSE(IsDeviceName(entry.dosName));
    }
}

// A directory of thousands, as the host's own directories are: read in host-name
// order however the names share their start, each entry with its own status
// and the names that status gives, as one entry read alone would have them.
TEST(DosNamesTest, ALargeDirectoryIsReadInNameOrderWithEachEntrysOwnStatus)
{
    DosTestTree tree;
    ASSERT_FALSE(tree.root.empty());
    const std::string prefix = "a_program_with_a_long_shared_name_";
    char name[64];
    for (int i = 0; i < 5000; ++i) {
        std::snprintf(name, sizeof name, "%s%04d", prefix.c_str(), i);
        const mode_t mode = i % 3 == 0 ? 0755 : i % 11 == 0 ? 0444 : 0644;
        tree.File(name, std::string(static_cast<std::size_t>(i % 7), 'x'), mode);
        // Times a few months apart, so neighbours differ now and then.
        const timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + (i / 40 % 5) * 7776000, 0}};
        utimensat(AT_FDCWD, tree.Path(name).c_str(), times, 0);
    }
    // Names that end inside, or go on past, the part after the shared start.
    for (const char* tail : {"", "0", "00", "0001x", "0001\xC3\xA4", "00010000000000002", "00010000000000001", "~1"})
        tree.File(prefix + tail, "", 0755);
    tree.Directory(prefix + "dir");

    std::vector<HostEntry> entries;
    ASSERT_TRUE(ReadHostDirectory(tree.root, entries, true));

    std::vector<std::string> hostNames;
    for (const HostEntry& entry : entries)
        hostNames.push_back(entry.hostName);
    ASSERT_EQ(hostNames, tree.Names());

    std::vector<HostEntry> alone;
    for (const std::string& hostName : tree.Names()) {
        HostEntry& entry = alone.emplace_back();
        entry.hostName = hostName;
        DescribeHostEntry(tree.Path(hostName), entry);
    }
    AssignDosNames(alone);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].hostName);
        EXPECT_TRUE(entries[i].described);
        EXPECT_EQ(entries[i].isProgram, alone[i].isProgram);
        EXPECT_EQ(entries[i].isDirectory, alone[i].isDirectory);
        EXPECT_EQ(entries[i].attribute, alone[i].attribute);
        EXPECT_EQ(entries[i].size, alone[i].size);
        EXPECT_EQ(entries[i].packedDate, alone[i].packedDate);
        EXPECT_EQ(entries[i].packedTime, alone[i].packedTime);
        EXPECT_EQ(entries[i].dosName, alone[i].dosName);
    }
}

}   // namespace
