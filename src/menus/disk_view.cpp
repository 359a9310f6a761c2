#include "menus/disk_view.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos/change_overlay.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "machine/text.h"
#include "state/records.h"

namespace
{

// One file as it was read: its bytes by their hash, and the host stamp they
// had, which spares reading them again while the file stays as it was.
struct FileReading
{
    bool stampKnown = false;
    HostFileStamp stamp;
    bool exists = false;
    std::size_t hash = 0;
};

struct DiskView
{
    bool remembered = false;
    bool unread = false;   // taken inside a change and not read: only its end tells what it is
    Text menuName;
    FileReading menu;
    FileReading store;
};

struct DiskViewState
{
    DiskView view;
    // The store's last reading outside a change: the menus are read far more
    // often than the store changes, and it may be large.
    FileReading lastStore;
    // The menus' last readings outside a change, by file name: a menu is loaded
    // again after every launch and every step back to it, and a search loads
    // them all, lap after lap.
    std::unordered_map<std::string, FileReading> lastMenus;
    // The bytes of the menu just read for the view, for the loading that comes
    // right after it: what is loaded then is what the view remembers.
    std::string justRead;
    Text justReadName;
    bool justReadKept = false;
};

DiskViewState diskView;

// The bytes as a DOS read sees them, an open change's own included; kept in
// kept when asked for and read whole. True when they were.
bool ReadContent(const Text& dosName, FileReading& reading, std::string* kept = nullptr)
{
    reading.exists = false;
    reading.hash = 0;
    ByteFile file;
    AssignFile(file, dosName);
    if (TryResetFile(file, accessRead) != 0)
        return false;
    std::string bytes;
    char buffer[8192];
    std::int32_t left = 0;
    bool whole = TryByteCount(file, left) == 0;
    if (whole)
        while (left > 0) {
            const int chunk = left < static_cast<std::int32_t>(sizeof buffer) ? static_cast<int>(left)
                                                                              : static_cast<int>(sizeof buffer);
            if (TryReadBytes(file, buffer, chunk) != 0) {
                whole = false;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(chunk));
            left -= chunk;
        }
    CloseFile(file);
    reading.exists = true;
    reading.hash = std::hash<std::string_view>{}(bytes);
    if (kept != nullptr && whole)
        *kept = std::move(bytes);
    return whole;
}

FileReading ReadingNow(const Text& dosName, std::string* kept = nullptr, bool* whole = nullptr)
{
    FileReading reading;
    // Inside a change the host's file is not yet what the change's reads see.
    reading.stampKnown = !FileChangeIsOpen();
    if (reading.stampKnown)
        reading.stamp = StampOfDosFile(dosName);
    const bool read = ReadContent(dosName, reading, kept);
    if (whole != nullptr)
        *whole = read;
    return reading;
}

FileReading StoreReadingNow()
{
    const Text name(processStoreName);
    if (!FileChangeIsOpen() && diskView.lastStore.stampKnown && StampOfDosFile(name) == diskView.lastStore.stamp)
        return diskView.lastStore;
    const FileReading reading = ReadingNow(name);
    if (reading.stampKnown)
        diskView.lastStore = reading;
    return reading;
}

FileReading MenuReadingNow(const Text& menuName)
{
    const Text name = MenuFileName(menuName);
    if (FileChangeIsOpen())
        return ReadingNow(name);
    FileReading& last = diskView.lastMenus[std::string(name.View())];
    if (!last.stampKnown || !(StampOfDosFile(name) == last.stamp)) {
        last = ReadingNow(name, &diskView.justRead, &diskView.justReadKept);
        diskView.justReadName = menuName;
    }
    return last;
}

// Another version of the file's bytes than the one remembered. Same bytes
// under a new stamp (a touch, a rewrite) take that stamp, so the file is not
// read again for it.
bool ChangedSince(const Text& dosName, FileReading& remembered)
{
    const HostFileStamp stamp = StampOfDosFile(dosName);
    if (remembered.stampKnown && stamp == remembered.stamp)
        return false;
    FileReading now;
    ReadContent(dosName, now);
    if (now.exists != remembered.exists || now.hash != remembered.hash)
        return true;
    if (!FileChangeIsOpen()) {
        remembered.stampKnown = true;
        remembered.stamp = stamp;
    }
    return false;
}

}   // namespace

void RememberDiskView(const Text& menuName)
{
    diskView.justReadKept = false;
    diskView.justRead.clear();
    diskView.view.remembered = true;
    diskView.view.menuName = menuName;
    // A change reads its menus again and again (a compaction loads every one):
    // what it leaves is read once, when it ends.
    diskView.view.unread = FileChangeIsOpen();
    if (diskView.view.unread)
        return;
    diskView.view.menu = menuName.IsEmpty() ? FileReading{} : MenuReadingNow(menuName);
    diskView.view.store = StoreReadingNow();
}

bool TakeMenuBytesJustRead(const Text& menuName, std::string& bytes)
{
    if (!diskView.justReadKept || !(diskView.justReadName == menuName))
        return false;
    diskView.justReadKept = false;
    bytes = std::move(diskView.justRead);
    diskView.justRead.clear();
    return true;
}

void RememberOwnChange(const Text& menuName)
{
    diskView.view.remembered = true;
    diskView.view.unread = false;
    diskView.view.menuName = menuName;
    diskView.view.menu = menuName.IsEmpty() ? FileReading{} : ReadingNow(MenuFileName(menuName));
    diskView.view.store = StoreReadingNow();
}

bool DiskViewIsCurrent()
{
    if (!diskView.view.remembered)
        return true;
    if (diskView.view.unread)
        return false;
    if (!diskView.view.menuName.IsEmpty() && ChangedSince(MenuFileName(diskView.view.menuName), diskView.view.menu))
        return false;
    return !ChangedSince(Text(processStoreName), diskView.view.store);
}

void ForgetDiskView()
{
    diskView = DiskViewState{};
}
