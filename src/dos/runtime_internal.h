// What the run time's units share: a view of either kind of file, the
// operations on such a view through its buffer, and the check that stops the
// program. Only runtime*.cpp include this; everything else goes through runtime.h.
#pragma once

#include <cstdint>

#include "dos/runtime.h"
#include "machine/text.h"

// What both kinds of file share; a byte file is a file of one-byte records.
struct FileView
{
    const Text& name;
    bool assigned;
    int& handle;
    int& accessMode;
    int recordSize;
    FileBuffer& buffer;
};

FileView View(RecordFile& file);
FileView View(ByteFile& file);

struct RunTimeState
{
    // Set when the failure an operation returns came from passing written
    // bytes on, so that the stop names the write, whichever operation found it.
    bool failedPassingWrites = false;
};
extern RunTimeState runTime;

// Each returns the error code (0 success) and clears failedPassingWrites first.
int ResetView(FileView file, int accessMode);
int RewriteView(FileView file);
int CloseView(FileView file);
int EraseView(const FileView& file);
// count bytes at the position; fewer because the file ends gives 100.
int ReadView(FileView file, void* destination, int count);
int WriteView(FileView file, const void* source, int count);
// unit records from the start.
int SeekView(FileView file, std::int32_t unit);
// Size and position in bytes.
int MeasureView(FileView file, std::int32_t& size, std::int32_t& position);
// Whether fewer than one record's bytes are left at the position.
int AtEndView(FileView file, bool& atEnd);

// Stops the program with the run-time error report when code is not 0; the
// report names the operation, or the write when passing written bytes on failed.
void Check(int code, const char* operation, const Text& name);
