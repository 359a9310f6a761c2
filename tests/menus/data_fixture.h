// The helpers the data tests share on top of the machine fixture: host files of
// drive C: in and out, and menu records built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/machine_fixture.h"

class DataTest : public MachineTest
{
protected:
    std::string HostPath(const std::string& name) const { return DriveDirectory() + "/" + name; }

    void WriteHostFile(const std::string& name, const std::string& bytes) const
    {
        ::WriteHostFile(DriveDirectory(), name, bytes);
    }

    std::string ReadHostFile(const std::string& name) const { return ::ReadHostFile(DriveDirectory(), name); }

    bool HostFileExists(const std::string& name) const { return std::filesystem::exists(HostPath(name)); }
};

// One 50-byte menu record: length byte, 45 text bytes (padded with filler),
// then the 32-bit little-endian value.
inline std::string MenuRecord(const std::string& text, std::int32_t value = 0, char filler = '\0')
{
    std::string record(50, filler);
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        record[46 + i] = static_cast<char>(bits >> (8 * i));
    return record;
}

inline std::int32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}
