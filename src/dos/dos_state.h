// The DOS layer's own state and the name and path machinery its services share.
// Only the DOS units (dos*.cpp, drives.cpp) include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "machine/text.h"

constexpr int maxDrives = 26;    // A: is 1
constexpr int maxSearches = 8;   // searches kept alive between find-first and find-next
constexpr int maxParams = 32;

struct DosHandle
{
    int fd = -1;   // host descriptor; -1 when the handle is free
    int accessMode = 0;
};

struct DosSearch
{
    std::uint32_t serial = 0;   // 0: slot free; matches bytes 1..4 of the record it serves
    int next = 0;               // index into found of the record find-next hands out
    std::vector<DirRecord> found;
};

struct HostEntry;

// One alias of the table beside the menus: the host file and the name it keeps.
struct KeptAlias
{
    std::string hostDirectory;
    std::string hostName;
    std::string alias;
};

// Where the last few stamped names that are not their own upper-case host file
// were found, or that they were not there while their directory stayed as it
// was (every name that comes or goes changes the directory's time). Without it
// a missing store would cost a listing of the directory for every menu read.
struct StampLookup
{
    std::string hostDirectory;
    std::string finalName;
    std::string hostPath;   // empty: not there
    unsigned long long directoryInode = 0;
    long long directoryModifiedNs = 0;
};

constexpr std::size_t stampLookupRoom = 4;

struct StampCache
{
    StampLookup lookups[stampLookupRoom];
    std::size_t next = 0;   // the lookup the next new name replaces
};

struct DosState
{
    std::string root[maxDrives + 1];               // host directory of each drive; empty: unmapped
    std::string currentDirectory[maxDrives + 1];   // DOS form, no leading backslash: "MENUS\OLD"
    int currentDrive = 3;                          // C:
    DosHandle handles[maxOpenFiles + 1];
    DosSearch searches[maxSearches + 1];
    std::uint32_t lastSearchSerial = 0;
    Text params[maxParams + 1];   // [0] the program
    int paramCount = 0;
    int directoryHolds = 0;                // open HoldDirectoryReads calls
    std::string heldDirectory;             // host directory of heldEntries; empty: none
    std::vector<HostEntry> heldEntries;    // its reading, before any change is applied
    std::string aliasTableDirectory;       // host directory of the kept aliases; empty: none
    std::vector<KeptAlias> notedAliases;   // recorded, not yet in the table
    StampCache stamps;                     // where StampOfDosFile last found names
};
extern DosState dos;

// ---- Names (dos_names.cpp) ----

// A character DOS allows in a file name (no wildcards, no separators).
bool IsDosNameCharacter(std::uint8_t c);
std::string UpperDos(std::string_view name);
// Equal when upper-cased as DOS upper-cases names (ASCII letters only).
bool SameIgnoringCase(std::string_view a, std::string_view b);

// A name that addresses a device, with or without an extension.
bool IsDeviceName(std::string_view name);

// A single 8.3 name: 1..8 characters, then optionally a dot and 1..3
// characters, all from DOS's set; "." and ".." are not names.
bool IsValidDosName(std::string_view name);

// The 11-character form DOS matches with: name padded to 8, extension to 3,
// * spread into ?. False when the pattern is not a valid name with wildcards.
bool ParseSearchPattern(std::string_view pattern, char form[11]);
bool PatternHasWildcards(std::string_view pattern);
bool MatchesSearchForm(const char form[11], std::string_view dosName);

// One entry of a host directory as DOS lists it.
struct HostEntry
{
    std::string hostName;
    std::string dosName;   // upper case 8.3
    std::uint8_t attribute = 0;
    std::uint32_t size = 0;
    std::uint16_t packedTime = 0;
    std::uint16_t packedDate = 0;
    bool isDirectory = false;
    bool isRegular = false;
    bool isProgram = false;       // an executable regular file without an extension
    bool longExtension = false;   // the host name's extension is longer than three characters
    bool described = false;       // the fields above come from the host's status
};

// Gives every entry (in host-name order) its DOS name: valid 8.3 names keep
// theirs, extensionless programs become NAME.EXE, an entry with a kept alias
// gets it back while no 8.3 name has it, the rest get NAME~N aliases.
void AssignDosNames(std::vector<HostEntry>& entries, const std::vector<KeptAlias>& kept = {});

// ---- Kept short names (dos_aliases.cpp) ----

// The aliases the table keeps for the entries of hostDirectory; none without a table.
std::vector<KeptAlias> KeptAliasesOf(const std::string& hostDirectory);

// ---- Listings (host_listing.cpp) ----

// The attribute, time, date and size of a host entry from its status.
void DescribeHostEntry(const std::string& hostPath, HostEntry& entry);

// The same for entries of one host directory, named there; many are asked side by side.
void DescribeHostEntries(const std::string& hostDirectory, const std::vector<HostEntry*>& wanted);

// Reads a host directory in host-name order with DOS names; false when it cannot
// be read. Without withStatus only the names are sure, not the attributes,
// sizes and times.
bool ReadHostDirectory(const std::string& hostDirectory, std::vector<HostEntry>& entries, bool withStatus = true);

// Finds the entry that a valid DOS name (or a host name in any case) names.
bool FindHostEntry(const std::string& hostDirectory, std::string_view name, HostEntry& entry);

// One directory's names as read once for several lookups in a row (nothing can
// have changed the directory between them).
struct HostListing
{
    std::string hostDirectory;
    std::vector<HostEntry> entries;
    bool read = false;
};

// The same, reading the directory into listing only when it does not hold it yet.
bool FindHostEntry(const std::string& hostDirectory, std::string_view name, HostListing& listing, HostEntry& entry);

std::string JoinHostPath(const std::string& directory, const std::string& name);

// ---- Paths (drives.cpp) ----

struct ResolvedPath
{
    int drive = 0;               // 1 = A:
    std::string hostDirectory;   // the directory the final part lies in (or the directory itself)
    std::string dosDirectory;    // its DOS form, no leading backslash
    std::string finalName;       // the last part as given; empty for a directory path
};

enum class FinalPart : std::uint8_t
{
    file,
    pattern,
    directory
};

// Resolves the directory part of a DOS path (every part but the last, or all of
// it for FinalPart::directory) and checks the last part. Returns a DOS code.
// lookupCode is what a bad final name gives (2 for lookups, 3 for making one).
int ResolvePath(const Text& dosPath, FinalPart final, int lookupCode, ResolvedPath& resolved);

// The drive number (1 = A:) of drive (0 current, 1 A:, ...), 0 when not mapped.
int MappedDrive(int drive);

// 0 normally; a test's injected failure code once its countdown runs out.
int InjectedDosFailure();

// ---- Changes as one unit (change_overlay.cpp) ----

// True while a change is open on hostDirectory: the services then ask the
// change instead of the host for the files there. Each takes a resolved name
// in that directory and answers with a DOS code; hostPath is the host file to
// open (a staged one, or the untouched original for reading).
bool ChangeCovers(const std::string& hostDirectory);
int ChangeOpen(const ResolvedPath& path, int accessMode, std::string& hostPath);
int ChangeCreate(const ResolvedPath& path, std::string& hostPath);
int ChangeErase(const ResolvedPath& path);
int ChangeRename(const ResolvedPath& from, const ResolvedPath& to);

// A listing as the change sees it: staged files in, erased ones out, and never
// the staging folder itself, changed or not.
void ChangeListing(const std::string& hostDirectory, std::vector<HostEntry>& entries);
