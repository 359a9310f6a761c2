// LoadMenu on arbitrary menu file bytes: the loaded menu stays inside its room,
// saving it and loading it again gives the same menu, and the only ways out are
// exit code 1 (the file cannot be opened) and a run-time error stop.
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "fork_harness.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte chooses a read-only file; the rest is the file.
    const bool readOnly = size > 0 && (data[0] & 0x80) != 0;
    const std::uint8_t* bytes = size > 0 ? data + 1 : data;
    const std::size_t count = size > 0 ? size - 1 : 0;

    fuzz::RunInChild([&](fuzz::FuzzHost&) {
        const std::string path = fuzz::DriveDirectory() + "/FUZZ.MNU";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
        }
        if (readOnly)
            chmod(path.c_str(), 0444);

        shared.menuCount = 1;
        LoadMenu(Text("FUZZ"));
        fuzz::Require(shared.entryCount >= 0 && shared.entryCount <= maxEntries, "entry count in its room");
        fuzz::Require(shared.menuTitle.Length() <= menuTextLength, "title within 45 characters");
        fuzz::Require(count >= 50 && static_cast<std::size_t>(shared.entryCount) <= (count - 50) / 50,
                      "only whole records");

        const Text title = shared.menuTitle;
        const int entryCount = shared.entryCount;
        MenuEntry loaded[maxEntries + 1];
        for (int i = 1; i <= entryCount; ++i)
            loaded[i] = shared.entries[i];

        SaveMenu(Text("FUZZ"));
        LoadMenu(Text("FUZZ"));
        fuzz::Require(shared.menuTitle == title, "title survives a save");
        fuzz::Require(shared.entryCount == entryCount, "entry count survives a save");
        for (int i = 1; i <= entryCount; ++i) {
            fuzz::Require(Description(shared.entries[i]) == Description(loaded[i]), "description survives");
            fuzz::Require(ProcessOffset(shared.entries[i]) == ProcessOffset(loaded[i]), "offset survives");
        }
    });
    return 0;
}
