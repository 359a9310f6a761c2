// The process walk and the launch batch on arbitrary store bytes and offsets:
// lines stay within 255 characters and the walk's room, RN.BAT is well formed
// as far as it goes, and the only way out is a run-time error stop.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fork_harness.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "shell/launch_batch.h"
#include "state/shared_state.h"

static std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One byte of choices, four of offset, then the store.
    if (size < 5)
        return 0;
    const std::uint8_t choices = data[0];
    std::uint32_t raw = 0;
    std::memcpy(&raw, data + 1, 4);
    const std::uint8_t* store = data + 5;
    const std::size_t storeSize = size - 5;
    // Mostly an offset inside the store or just behind it; now and then any value.
    const std::int32_t offset =
        (choices & 0x40) != 0 ? static_cast<std::int32_t>(raw) : static_cast<std::int32_t>(raw % (storeSize + 4));
    const bool launch = (choices & 0x01) != 0;

    fuzz::RunInChild([&](fuzz::FuzzHost&) {
        {
            std::ofstream out(fuzz::DriveDirectory() + "/QBK72.DAT", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(store), static_cast<std::streamsize>(storeSize));
        }
        if (!launch) {
            ProcessLines process;
            fuzz::Require(WalkProcess(Text(processStoreName), offset, process) == 0, "the store opens");
            fuzz::Require(process.lineCount >= 0 && process.lineCount <= maxProcessLines, "lines in their room");
            for (int i = 1; i <= process.lineCount; ++i) {
                fuzz::Require(process.lines[i].Length() <= 255, "a line within 255 characters");
                fuzz::Require(!(process.lines[i] == Text::Of(processEndByte)), "no end line among the commands");
                fuzz::Require(!(process.lines[i] == Text::Of(noReloadByte)), "no marker among the commands");
            }
            return;
        }

        shared.menuCount = 1;
        shared.menuNames[1] = Text("MAIN");
        shared.entryCount = 1;
        shared.entryRow = 1;
        SetDescription(shared.entries[1],
                       Text(std::string_view(reinterpret_cast<const char*>(store), storeSize < 45 ? storeSize : 45)));
        SetProcessOffset(shared.entries[1], offset);
        WriteLaunchBatch();

        const std::string batch = ReadWhole(fuzz::DriveDirectory() + "/RN.BAT");
        fuzz::Require(batch.rfind("@ECHO OFF\r\nECHO Loading ", 0) == 0, "the batch starts with its two lines");
        fuzz::Require(batch.size() >= 2 && batch.compare(batch.size() - 2, 2, "\r\n") == 0, "the last line ends");
        if (shared.autoReload)
            fuzz::Require(batch.size() >= 16 && batch.compare(batch.size() - 16, 16, "CD\\ \r\nQbk MAIN\r\n") == 0,
                          "the restart lines close the batch");
    });
    return 0;
}
