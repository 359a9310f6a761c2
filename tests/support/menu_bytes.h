// Menu files and process stores written byte by byte on the host, so the shell's
// tests set up their directories without going through the code under test.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "menus/disk_view.h"

struct MenuEntryBytes
{
    std::string description;
    std::int32_t processOffset = 0;
};

// A length byte, 45 text bytes, then 4 bytes (the offset for entries, 0 for the title).
inline std::string MenuRecordBytes(const std::string& text, std::int32_t offset)
{
    std::string record(50, '\0');
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    const auto value = static_cast<std::uint32_t>(offset);
    for (int i = 0; i < 4; ++i)
        record[46 + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return record;
}

inline std::string MenuFileBytes(const std::string& title, const std::vector<MenuEntryBytes>& entries)
{
    std::string bytes = MenuRecordBytes(title, 0);
    for (const MenuEntryBytes& entry : entries)
        bytes += MenuRecordBytes(entry.description, entry.processOffset);
    return bytes;
}

// A file a test writes is what the shell finds at its start, not another shell's
// change under its feet: what the shell read before is forgotten.
inline void WriteHostFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    ForgetDiskView();
}

inline std::string ReadHostFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A process store built process by process; Add returns the offset of the process.
struct StoreBytes
{
    std::string bytes;

    std::int32_t Add(const std::vector<std::string>& lines, bool reload = true)
    {
        const auto offset = static_cast<std::int32_t>(bytes.size());
        for (const std::string& line : lines)
            bytes += line + '\x01';
        if (!reload)
            bytes += "\x04\x01";
        bytes += "\x02\x01";
        return offset;
    }
};
