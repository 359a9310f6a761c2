// Files the benchmarks lay out on their temporary drives, written as the
// program itself would find them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// One 50-byte menu record: length-prefixed text, then the process offset as a
// signed 32-bit little-endian number.
inline std::string MenuRecord(const std::string& text, std::int32_t offset)
{
    std::string record(50, '\0');
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    for (int i = 0; i < 4; ++i)
        record[46 + i] = static_cast<char>(static_cast<std::uint32_t>(offset) >> (8 * i));
    return record;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// QBK_BENCH_SMOKE set: the test script's one brief pass, which only shows that
// every benchmark still runs to its end; its figures mean nothing.
inline bool IsSmokeRun()
{
    const char* value = std::getenv("QBK_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && *value != '0';
}
