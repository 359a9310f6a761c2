// The process store QBK72.DAT: every entry's execution process as lines of text,
// each ended by the byte 01, a process ended by the line holding only 02. Lines
// are read and written a byte at a time; processes are only ever appended.
#pragma once

#include "machine/text.h"
#include "state/records.h"

struct ByteFile;

// processStoreName, the store's file name, is kept with the menu records whose offsets point into it.
constexpr char lineEndByte = 0x01;
constexpr char processEndByte = 0x02;
constexpr char noReloadByte = 0x04;
// The one command line of the process a new entry gets.
constexpr char defaultProcessLine[] = "CD\\";
constexpr int maxProcessSteps = 100;
// Each step writes at most a drive, a directory and a program line.
constexpr int maxProcessLines = 3 * maxProcessSteps;

constexpr int maxStepDirLength = 127;

// One pick of the process editor, turned into lines by WriteProcess.
struct ProcessStep
{
    Text dir;          // full path with drive, e.g. "C:\" or "C:\UTIL"; up to 127 characters
    Text program;      // file name, "CALL " and a batch name, or empty for a typed command
    Text parameters;   // parameters, or the whole typed command
};

// ---- Lines ----

// Reads one line from the store's position: the bytes up to the 01, but never
// more than 256 bytes, of which the text keeps the first 255. Reading past the
// end stops the program with run-time error 100.
Text ReadStoreLine(ByteFile& store);
// ReadStoreLine, except that the end of the store ends the line: false when it
// came before the line end, with text holding what was read. Other read
// failures stop the program.
bool ReadStoreLineBeforeEnd(ByteFile& store, Text& text);
void WriteStoreLine(ByteFile& store, const Text& text);

// ---- Opening the store ----

// Opens the store with accessMode; false when there is none. A store that is
// there but cannot be opened (read-only, say) stops the program: taken for a
// missing one it would be made anew, or left out of a change, and every
// process in it lost or an entry pointed at another's offset.
bool OpenExistingStore(ByteFile& store, int accessMode);

// Opens the store for writing at offset, creating it when there is none (a
// new store starts at 0); the same stop as above.
void OpenStoreAt(ByteFile& store, std::int32_t offset);

// Opens the store at its end for a new process and returns where that starts:
// its size, or 0 for a store created because there was none.
std::int32_t OpenStoreToAppend(ByteFile& store);

// ---- Writing a process ----

// Writes the lines of steps[1..stepCount] (numbered from 1, [0] unused) at the
// store's position: a drive line and a "CD " line whenever the drive or the
// directory changes, one program line per step, then the no-reload line when
// reload is off, then the end line.
void WriteProcess(ByteFile& store, const ProcessStep steps[], int stepCount, bool reload);

// Appends a new process of steps[1..stepCount] for entry entryIndex of the
// loaded menu, points the entry at it and saves the current menu before the
// process is written. With no steps nothing changes. A missing store is
// created, the process at offset 0; a store that exists but cannot be opened
// stops the program before the menu is touched. More than 100 steps are cut
// to 100.
void SaveProcess(int entryIndex, const ProcessStep steps[], int stepCount, bool reload);

// ---- Reading a process ----

// The command lines of one process, in store order, and its reload setting.
struct ProcessLines
{
    Text lines[maxProcessLines + 1] = {};   // [0] unused; the first maxProcessLines command lines
    int lineCount = 0;                      // lines kept, 0..maxProcessLines
    int droppedCount = 0;                   // command lines past the room (a damaged store)
    bool reload = true;                     // false once a no-reload line was met
    bool cutShort = false;                  // the store ended before the end line
};

// What a walk does when the store ends before the process does, which only a
// damaged store or offset can make happen: stop the program, or end the walk
// with what it read (for the readers that only show a process).
enum class StoreEnd
{
    halts,
    endsWalk,
};

// The walk of a process for the readers that show it (the launcher walks the
// same way but copies each line straight into RN.BAT, whatever the count):
// opens storeName, reads from offset up to the end line and closes the store
// again. Returns the DOS
// error of the open (0 when it opened); then lines holds no lines and reload is
// on. A store that ends before the end line stops the program with run-time
// error 100, unless atStoreEnd says the walk ends there: then lines holds the
// lines read up to the end (an unended last one too) and cutShort is set, and
// an offset outside the store gives no lines.
int WalkProcess(const Text& storeName, std::int32_t offset, ProcessLines& lines, StoreEnd atStoreEnd = StoreEnd::halts);

// The same walk on a store the caller holds open, for a reader of many
// processes (the text form of the menus) that opens the store once.
void WalkOpenProcess(ByteFile& store, std::int32_t offset, ProcessLines& lines, StoreEnd atStoreEnd = StoreEnd::halts);
