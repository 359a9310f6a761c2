/*
 * Turns the menu files of the current directory and their process store into text made of [[menu]]
 * tables. ReadDiskMenus scans the catalogue into the shared state, loads the store once and
 * decodes each menu's records against it; AppendMenusText then writes the result. Damage does not
 * stop the work: it becomes a sentence in the caller's list, and a false result means that
 * sentences were added. AppendConfirmedMenusText repeats the whole reading until ReadingHeld
 * accepts it.
 */
#include "textform/menu_export.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dos/dos.h"
#include "dos/runtime.h"
#include "dos/shared_reading.h"
#include "machine/cp437.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "state/shared_state.h"

namespace
{

// A whole file of the menu directory read into bytes, at most limit of them
// (size tells how many it holds); 0 or the DOS code of the step that failed.
int ReadWholeFile(const Text& name, std::int32_t limit, std::string& bytes, std::int32_t& size)
{
    bytes.clear();
    size = 0;
    ByteFile file;
    AssignFile(file, name);
    // Read only: a read-only menu is listed, and its text is as much the menu's.
    int error = TryResetFile(file, accessRead);
    if (error != 0)
        return error;
    error = TryByteCount(file, size);
    if (error == 0) {
        // size stays the file's full length even when bytes is cut. With a limit of 10100, a file
        // of 12550 bytes gives size 12550 and 10100 bytes held.
        bytes.resize(static_cast<std::size_t>(std::min(size, limit)));
        constexpr int block = 1 << 20;
        for (std::size_t at = 0; error == 0 && at < bytes.size(); at += block)
            error = TryReadBytes(file, bytes.data() + at,
                                 static_cast<int>(std::min<std::size_t>(block, bytes.size() - at)));
    }
    // Closed after a failed read too; the earlier error is the one returned.
    const int closed = TryCloseFile(file);
    return error != 0 ? error : closed;
}

// One pass over the directory. OpenStore comes before the first ReadMenu, because entries hold
// only offsets into the store. The damages list is the caller's and must outlive this object.
class DiskReading
{
public:
    explicit DiskReading(std::vector<std::string>& damages) : damages_(damages) {}

    void OpenStore()
    {
        std::int32_t size = 0;
        const int error = ReadWholeFile(Text(processStoreName), INT32_MAX, store_, size);
        // A missing store still counts as read, only empty: each entry's offset then falls outside
        // 0 bytes and is reported by ReadRun one by one.
        if (error == dosFileNotFound) {
            store_.clear();
            return;
        }
        // Any other failure is told once here; ReadMenu then skips the runs, so no entry repeats
        // it.
        storeRead_ = error == 0;
        if (!storeRead_)
            Damage(std::string(processStoreName) + " cannot be read (" + RuntimeErrorWords(error) +
                   "): every run is left empty");
    }

    void ReadMenu(const Text& name, std::vector<ImportedMenu>& menus)
    {
        const std::string file(MenuFileName(name).View());
        const std::size_t toldBefore = damages_.size();
        std::string bytes;
        std::int32_t size = 0;
        // One record past the most a menu holds shows that there are more.
        const int error = ReadWholeFile(MenuFileName(name), (maxEntries + 2) * menuRecordBytes, bytes, size);
        if (error != 0) {
            Damage(file + " cannot be read (" + RuntimeErrorWords(error) + "): the menu is left out");
            return;
        }
        if (size < menuRecordBytes) {
            Damage(file + " is shorter than its title (" + std::to_string(size) + " bytes): the menu is left out");
            return;
        }
        // A file of 130 bytes has two whole records, title and one entry; its last 30 bytes are
        // dropped.
        if (size % menuRecordBytes != 0)
            Damage(file + " ends in part of a record: that part is left out");
        std::int32_t records = size / menuRecordBytes;
        // The count comes from the full file size, so the message names the true number though
        // bytes holds 202 records at most. Cutting records to 201, title included, also keeps the
        // copying below inside bytes.
        if (records - 1 > maxEntries) {
            Damage(file + " has " + std::to_string(records - 1) + " entries: the ones past " +
                   std::to_string(maxEntries) + " are left out");
            records = maxEntries + 1;
        }
        // Added only after the checks that leave a menu out, so a rejected file leaves no empty
        // menu behind.
        ImportedMenu& menu = menus.emplace_back();
        menu.name = std::string(name.View());
        MenuTitleRecord title;
        std::memcpy(&title, bytes.data(), menuRecordBytes);
        menu.title = std::string(TextOf(title.title).View());
        menu.entries.resize(static_cast<std::size_t>(records - 1));
        for (std::int32_t record = 1; record < records; ++record) {
            MenuEntry entry;
            std::memcpy(&entry, bytes.data() + static_cast<std::size_t>(record) * menuRecordBytes, menuRecordBytes);
            ImportedEntry& imported = menu.entries[static_cast<std::size_t>(record - 1)];
            imported.description = std::string(Description(entry).View());
            if (storeRead_)
                ReadRun(ProcessOffset(entry), imported, file + " entry " + std::to_string(record));
        }
        // True when this menu added a sentence of its own, or when the store could not be read and
        // all runs are missing.
        menu.damaged = !storeRead_ || damages_.size() > toldBefore;
    }

private:
    void Damage(std::string line) { damages_.push_back(std::move(line)); }

    // The process at offset as the launcher walks it, kept to what the import
    // takes. A store that there is not gives every entry an empty run.
    void ReadRun(std::int32_t offset, ImportedEntry& entry, const std::string& where)
    {
        const auto size = static_cast<std::int64_t>(store_.size());
        if (offset < 0 || offset >= size) {
            Damage(where + ": its process offset " + std::to_string(offset) + " lies outside " + processStoreName +
                   " (" + std::to_string(size) + " bytes): its run is left empty");
            return;
        }
        // A run starts at byte 0 or right after a line end. If line ends stand at bytes 2 and 5,
        // offset 3 is accepted and offset 4 refused.
        if (offset > 0 && store_[static_cast<std::size_t>(offset) - 1] != lineEndByte) {
            Damage(where + ": its process offset " + std::to_string(offset) +
                   " points into the middle of a line: its run is left empty");
            return;
        }
        std::size_t at = static_cast<std::size_t>(offset);
        int dropped = 0;
        bool cutLine = false;
        for (;;) {
            const std::size_t end = store_.find(lineEndByte, at);
            if (end == std::string::npos) {
                Damage(where + ": " + processStoreName + " ends " +
                       (at < store_.size() ? "in the middle of a line of its run: that line is left out"
                                           : "before its run does: the lines up to there are kept"));
                break;
            }
            std::string line = store_.substr(at, end - at);
            // Moved on before the tests below, since their continue would otherwise find the same
            // line again for ever.
            at = end + 1;
            // The end mark counts only when alone on its line; inside a longer line the byte is
            // ordinary text.
            if (line.size() == 1 && line[0] == processEndByte)
                break;
            // Tested before the line limit, so this mark is never counted as a run line and still
            // works after the limit is reached.
            if (line.size() == 1 && line[0] == noReloadByte) {
                entry.reload = false;
                continue;
            }
            // Reading goes on past the limit to find the end mark and to count the lines for the
            // message.
            if (static_cast<int>(entry.run.size()) == maxProcessLines) {
                ++dropped;
                continue;
            }
            if (static_cast<int>(line.size()) > maxRunLineLength) {
                line.resize(maxRunLineLength);
                cutLine = true;
            }
            entry.run.push_back(std::move(line));
        }
        if (dropped > 0)
            Damage(where + ": its run has " + std::to_string(maxProcessLines + dropped) + " lines: the ones past " +
                   std::to_string(maxProcessLines) + " are left out");
        if (cutLine)
            Damage(where + ": a line of its run is longer than " + std::to_string(maxRunLineLength) +
                   " characters: it is cut there");
    }

    std::vector<std::string>& damages_;
    std::string store_;
    bool storeRead_ = true;
};

// A title or description without the blanks the shell pads it with to its
// full 45 characters; the import puts them back.
std::string_view Typed(std::string_view text)
{
    // "Games" with three blanks after it has its last other character at 4 and keeps 5 characters;
    // a text of blanks alone becomes empty.
    const std::size_t end = text.find_last_not_of(' ');
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void AppendMenu(std::string& text, const ImportedMenu& menu)
{
    // Name and title must stand before the first [[menu.entry]], or they would belong to that
    // entry.
    text += "[[menu]]\nname = ";
    AppendQuotedCp437(text, menu.name);
    text += "\ntitle = ";
    AppendQuotedCp437(text, Typed(menu.title));
    text += '\n';
    for (const ImportedEntry& entry : menu.entries) {
        text += "\n[[menu.entry]]\ndescription = ";
        AppendQuotedCp437(text, Typed(entry.description));
        text += "\nrun = [";
        for (std::size_t i = 0; i < entry.run.size(); ++i) {
            if (i > 0)
                text += ", ";
            // Run lines keep their trailing blanks, unlike titles and descriptions.
            AppendQuotedCp437(text, entry.run[i]);
        }
        text += "]\nreload = ";
        text += entry.reload ? "true\n" : "false\n";
    }
}

}   // namespace

// Entries are compared in order. Trailing blanks differ only in names and run lines, and the
// damaged mark is not compared.
bool SameMenu(const ImportedMenu& a, const ImportedMenu& b)
{
    if (a.name != b.name || Typed(a.title) != Typed(b.title) || a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const ImportedEntry& x = a.entries[i];
        const ImportedEntry& y = b.entries[i];
        if (Typed(x.description) != Typed(y.description) || x.run != y.run || x.reload != y.reload)
            return false;
    }
    return true;
}

void AppendQuotedCp437(std::string& text, std::string_view bytes)
{
    text += '"';
    for (const char c : bytes) {
        // Unsigned, because a plain char may be negative from 0x80 up.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            text += c;
        } else if (byte == 0) {
            text += "\\u0000";
        } else {
            // Three bytes are enough: no code page 437 character needs more in UTF-8.
            char utf8[3];
            text.append(utf8, static_cast<std::size_t>(Cp437ToUtf8(byte, utf8)));
        }
    }
    text += '"';
}

bool ReadDiskMenus(std::vector<ImportedMenu>& menus, std::vector<std::string>& damages)
{
    menus.clear();
    // The list may already hold sentences, so only growth from here on counts as damage.
    const std::size_t damagesBefore = damages.size();
    ScanMenuCatalogue();
    DiskReading reading(damages);
    reading.OpenStore();
    for (int i = 1; i <= shared.menuCount; ++i)
        reading.ReadMenu(shared.menuNames[i], menus);
    if (!shared.catalogueHoldsAll)
        damages.push_back("the directory holds more menus than the " + std::to_string(maxMenus) +
                          " a catalogue has room for: the ones past them are left out");
    return damages.size() == damagesBefore;
}

void AppendMenusText(std::string& text, const std::vector<ImportedMenu>& menus)
{
    // Each menu ends its own last line, so this one newline makes a blank line between menus and
    // none after the last.
    for (std::size_t i = 0; i < menus.size(); ++i) {
        if (i > 0)
            text += '\n';
        AppendMenu(text, menus[i]);
    }
}

bool AppendMenusText(std::string& text, std::vector<std::string>& damages)
{
    std::vector<ImportedMenu> menus;
    const bool whole = ReadDiskMenus(menus, damages);
    // Written even when damage was found; the result tells the caller that something is left out.
    AppendMenusText(text, menus);
    return whole;
}

bool AppendMenusText(std::string& text)
{
    std::vector<std::string> damages;
    return AppendMenusText(text, damages);
}

bool AppendConfirmedMenusText(std::string& text, std::vector<std::string>& damages)
{
    const std::size_t damagesBefore = damages.size();
    for (;;) {
        // Drops the sentences of a rejected attempt while keeping those the caller had before.
        damages.resize(damagesBefore);
        StartReading();
        std::vector<ImportedMenu> menus;
        const bool whole = ReadDiskMenus(menus, damages);
        // text is touched only after the reading held, so a rejected attempt leaves nothing in it
        // to undo. The number of attempts has no limit.
        if (ReadingHeld()) {
            AppendMenusText(text, menus);
            return whole;
        }
    }
}

bool AppendConfirmedMenusText(std::string& text)
{
    std::vector<std::string> damages;
    return AppendConfirmedMenusText(text, damages);
}
