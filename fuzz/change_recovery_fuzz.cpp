// Start-up's recovery on a menu directory with an arbitrary staging folder and
// record: nothing outside the menu directory changes, whatever the folder holds
// (links out of it included), the recovery ends within a bounded time, and the
// only ways out are the program's own.
//
// The input is a list of things to make, each: a kind byte, a name length
// byte, the name, a content length (two bytes, little-endian) and the content.
// Kinds: a file, a link (the content its target), a folder or a FIFO in the
// staging folder; a file in the menu directory; the staging folder itself as a
// link (the content's first byte picks where to) or a plain file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "fork_harness.h"

namespace
{

namespace fs = std::filesystem;

std::map<std::string, std::string> Everything(const std::string& directory)
{
    std::map<std::string, std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator item(directory, error), end; !error && item != end; item.increment(error)) {
        const std::string name = item->path().string();
        if (item->is_symlink(error)) {
            found[name] = "-> " + fs::read_symlink(item->path(), error).string();
        } else if (item->is_regular_file(error)) {
            std::ifstream in(item->path(), std::ios::binary);
            found[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            found[name] = "(not a file)";
        }
    }
    return found;
}

std::string outside;
std::map<std::string, std::string> outsideBefore;
ExitProcedure nextExit = nullptr;

void CheckOutside()
{
    fuzz::Require(Everything(outside) == outsideBefore, "nothing outside the menu directory changed");
    SetExitProcedure(nextExit);
}

// A name inside a folder: never a path.
std::string PlainName(const std::string& raw)
{
    std::string name;
    for (const char c : raw)
        name += c == '/' || c == '\0' ? '_' : c;
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

// Never through a link and never over a name already made: the making must
// not write outside the drive, nor open a FIFO and wait for a reader.
void Make(const std::string& menus, int kind, const std::string& rawName, const std::string& content)
{
    const std::string folder = menus + "/.qbk-change";
    const std::string name = PlainName(rawName);
    std::error_code error;
    if (kind <= 4 && !fs::exists(fs::symlink_status(folder, error)))
        fs::create_directory(folder, error);
    const bool plainFolder = fs::is_directory(fs::symlink_status(folder, error));
    const std::string path = (kind == 4 ? menus : folder) + "/" + name;
    if ((kind <= 3 && !plainFolder) || fs::exists(fs::symlink_status(path, error)))
        return;
    switch (kind) {
    case 0:
    case 4: {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        break;
    }
    case 1: fs::create_symlink(content, path, error); break;
    case 2: fs::create_directory(path, error); break;
    case 3: mkfifo(path.c_str(), 0666); break;
    case 5: {
        // Out of the menu directory, to what the check watches, or to a device.
        const char* const targets[] = {"../OUT", "../OUT/SUB", "/dev", ".."};
        const std::size_t choice = content.empty() ? 0 : static_cast<std::uint8_t>(content[0]) % 4;
        if (!fs::exists(fs::symlink_status(folder, error)))
            fs::create_directory_symlink(targets[choice], folder, error);
        break;
    }
    default:
        if (!fs::exists(fs::symlink_status(folder, error))) {
            std::ofstream out(folder, std::ios::binary);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
        }
        break;
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::RunInChild([&](fuzz::FuzzHost&) {
        const std::string menus = fuzz::DriveDirectory() + "/MENUS";
        outside = fuzz::DriveDirectory() + "/OUT";
        fs::create_directories(menus);
        fs::create_directories(outside + "/SUB");
        std::ofstream(outside + "/victim.txt") << "not the shell's";
        std::ofstream(outside + "/SUB/MAIN.MNU") << "another directory's menu";
        std::ofstream(menus + "/MAIN.MNU") << "main menu";
        std::ofstream(menus + "/QBK72.DAT") << "store";

        std::size_t at = 0;
        auto take = [&](std::size_t count) {
            const std::size_t length = std::min(count, size - at);
            const std::string bytes(reinterpret_cast<const char*>(data) + at, length);
            at += length;
            return bytes;
        };
        for (int made = 0; at + 2 <= size && made < 64; ++made) {
            const int kind = data[at++] % 7;
            const std::string name = take(data[at++]);
            const std::string lengthBytes = take(2);
            const std::size_t length =
                lengthBytes.size() < 2 ? 0
                                       : static_cast<std::uint8_t>(lengthBytes[0]) |
                                             static_cast<std::size_t>(static_cast<std::uint8_t>(lengthBytes[1])) << 8;
            Make(menus, kind, name, take(length));
        }
        outsideBefore = Everything(outside);

        if (DosChangeDirectory(Text("\\MENUS")) != 0)
            fuzz::Require(false, "the menu directory can be entered");
        nextExit = GetExitProcedure();
        SetExitProcedure(CheckOutside);
        // A recovery that blocks (on a FIFO, on a device) never ends the start.
        alarm(10);
        RecoverFileChange();
        alarm(0);
        CheckOutside();
    });
    return 0;
}
