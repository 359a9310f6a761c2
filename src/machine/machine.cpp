// The machine's core, which its devices build on: its state and memory, the
// interrupt vectors, the exit chain, and the host's disk and standard output.
// Power-on and the poll points (machine_poll.cpp) stand above the devices.
#include "machine/machine.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/backend.h"
#include "machine/machine_internal.h"

MachineState machine;

// Memory comes from the host as fresh pages, which read as zero and cost
// nothing until touched: power-on clears a megabyte without writing it, and
// touches only the pages a program uses (a good part of the shell's start-up).
// A later power-on maps fresh pages over the old ones, at the same address.
void ResetMachine()
{
    std::uint8_t* const memory = machine.memory;
    machine.~MachineState();
    new (&machine) MachineState();
    const int fixed = memory != nullptr ? MAP_FIXED : 0;
    void* pages = mmap(memory, memoryBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | fixed, -1, 0);
    if (pages == MAP_FAILED) {
        std::fputs("no memory for the machine\n", stderr);
        std::abort();
    }
    machine.memory = static_cast<std::uint8_t*>(pages);
}

void ForgetBackend(Backend& backend)
{
    if (machine.backend == &backend)
        machine.backend = nullptr;
}

bool HasBackend()
{
    return machine.backend != nullptr;
}

Backend& CurrentBackend()
{
    assert(machine.backend != nullptr && "no backend installed: call InstallBackend first");
    return *machine.backend;
}

// ---- Memory ----

std::uint32_t PhysicalAddress(std::uint16_t segment, std::uint16_t offset)
{
    return static_cast<std::uint32_t>(segment) * 16 + offset;
}

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset)
{
    return machine.memory[PhysicalAddress(segment, offset)];
}

// A word at offset FFFFh continues in the same segment's offset 0, as on the PC.
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset)
{
    const std::uint8_t low = PeekByte(segment, offset);
    const std::uint8_t high = PeekByte(segment, static_cast<std::uint16_t>(offset + 1));
    return HighLow(high, low);
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value)
{
    machine.memory[PhysicalAddress(segment, offset)] = value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value)
{
    PokeByte(segment, offset, static_cast<std::uint8_t>(value));
    PokeByte(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t* MemoryAt(std::uint16_t segment, std::uint16_t offset)
{
    return machine.memory + PhysicalAddress(segment, offset);
}

InterruptHandler GetInterruptVector(std::uint8_t number)
{
    return machine.vectors[number];
}

void SetInterruptVector(std::uint8_t number, InterruptHandler handler)
{
    machine.vectors[number] = handler;
}

// ---- Program end ----

ExitProcedure GetExitProcedure()
{
    return machine.exitProcedure;
}

void SetExitProcedure(ExitProcedure procedure)
{
    machine.exitProcedure = procedure;
}

void ProgramExit(int code)
{
    // Each procedure is taken off before it runs, so one that exits again (a fatal
    // error during shut-down) cannot run itself a second time.
    for (;;) {
        ExitProcedure procedure = machine.exitProcedure;
        if (procedure == nullptr)
            break;
        machine.exitProcedure = nullptr;
        procedure();
    }
    CurrentBackend().Exit(code);
    std::abort();   // a host's Exit never returns; the compiler cannot see through the call
}

void HostStandardOutput(const char* bytes, int count)
{
    if (count > 0)
        CurrentBackend().StandardOutput(bytes, count);
}

int Backend::DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    return renameat2(fromDirectory, from, toDirectory, to, flags);
}

int Backend::DiskUnlinkAt(int directory, const char* name, int flags)
{
    return unlinkat(directory, name, flags);
}

int Backend::DiskMkdirAt(int directory, const char* name)
{
    return mkdirat(directory, name, 0777);
}

int Backend::DiskCreateAt(int directory, const char* name)
{
    return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int Backend::DiskSync(int descriptor)
{
    return fsync(descriptor);
}

int Backend::DiskStatAt(int directory, const char* name, struct stat& status)
{
    return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW);
}

int Backend::DiskLock(int descriptor, int operation)
{
    return flock(descriptor, operation);
}

// Without a host the disk is the real one.
int DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    if (machine.backend == nullptr)
        return renameat2(fromDirectory, from, toDirectory, to, flags);
    return machine.backend->DiskRenameAt(fromDirectory, from, toDirectory, to, flags);
}

int DiskUnlinkAt(int directory, const char* name, int flags)
{
    if (machine.backend == nullptr)
        return unlinkat(directory, name, flags);
    return machine.backend->DiskUnlinkAt(directory, name, flags);
}

int DiskMkdirAt(int directory, const char* name)
{
    if (machine.backend == nullptr)
        return mkdirat(directory, name, 0777);
    return machine.backend->DiskMkdirAt(directory, name);
}

int DiskCreateAt(int directory, const char* name)
{
    if (machine.backend == nullptr)
        return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return machine.backend->DiskCreateAt(directory, name);
}

int DiskSync(int descriptor)
{
    if (machine.backend == nullptr)
        return fsync(descriptor);
    return machine.backend->DiskSync(descriptor);
}

int DiskStatAt(int directory, const char* name, struct stat& status)
{
    if (machine.backend == nullptr)
        return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW);
    return machine.backend->DiskStatAt(directory, name, status);
}

int DiskLock(int descriptor, int operation)
{
    if (machine.backend == nullptr)
        return flock(descriptor, operation);
    return machine.backend->DiskLock(descriptor, operation);
}
