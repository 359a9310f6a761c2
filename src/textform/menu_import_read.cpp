#include "textform/menu_import.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "dos/dos.h"
#include "machine/cp437.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "textform/toml_reader.h"

namespace
{

struct Fault
{
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string what;
};

struct Reading
{
    std::vector<Fault> faults;

    void Add(const toml::source_region& where, std::string what)
    {
        faults.push_back({where.begin.line, where.begin.column, std::move(what)});
    }
};

std::string Hex(char32_t character)
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int shift = character > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        hex += digits[(character >> shift) & 0xF];
    return hex;
}

// The byte that shows character, the glyphs of the control range included, so
// that every byte the export writes reads back as itself.
bool Cp437ByteOf(char32_t character, std::uint8_t& byte)
{
    if (character == 0) {
        byte = 0;
        return true;
    }
    if (UnicodeToCp437(character, byte))
        return true;
    for (int b = 0x01; b <= 0x7F; b = b == 0x1F ? 0x7F : b + 1) {
        if (Cp437ToUnicode(static_cast<std::uint8_t>(b)) == character) {
            byte = static_cast<std::uint8_t>(b);
            return true;
        }
    }
    return false;
}

// The UTF-8 of a TOML string (the parser has checked it) as code page 437.
bool ToCp437(const std::string& utf8, std::string& bytes, char32_t& missing)
{
    bytes.clear();
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        if (lead >= 0x20 && lead <= 0x7E) {
            bytes += static_cast<char>(lead);
            ++i;
            continue;
        }
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t character = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            character = (character << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        std::uint8_t byte = 0;
        if (!Cp437ByteOf(character, byte)) {
            missing = character;
            return false;
        }
        bytes += static_cast<char>(byte);
    }
    return true;
}

// Characters code page 437 lacks that are easily typed for one it has: a
// Greek letter for the sign that looks the same, typographic quotes and dashes.
struct LookAlike
{
    char32_t typed;
    char32_t meant;
};
constexpr LookAlike lookAlikes[] = {
    {0x03BC, 0x00B5}, {0x03B2, 0x00DF}, {0x2211, 0x03A3}, {0x2126, 0x03A9}, {0x212B, 0x00C5}, {0x2208, 0x03B5},
    {0x2018, '\''},   {0x2019, '\''},   {0x201C, '"'},    {0x201D, '"'},    {0x2013, '-'},    {0x2014, '-'},
};

std::string Utf8Of(char32_t character)
{
    std::string utf8;
    if (character < 0x80) {
        utf8 += static_cast<char>(character);
    } else if (character < 0x800) {
        utf8 += static_cast<char>(0xC0 | (character >> 6));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (character >> 12));
        utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (character >> 18));
        utf8 += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    }
    return utf8;
}

// "the character μ (U+03BC), which code page 437 does not have; did you mean µ
// (U+00B5)?", with a control character named by its code alone.
std::string MissingCharacter(char32_t missing)
{
    if (missing == '\t')
        return "a TAB, which the menus cannot hold; write blanks where one is meant";
    const bool shown = missing >= 0xA0 || (missing >= 0x20 && missing < 0x7F);
    std::string text = "the character " +
                       (shown ? Utf8Of(missing) + " (U+" + Hex(missing) + ")" : "U+" + Hex(missing)) +
                       ", which code page 437 does not have";
    for (const LookAlike& lookAlike : lookAlikes)
        if (lookAlike.typed == missing)
            text += "; did you mean " + Utf8Of(lookAlike.meant) + " (U+" + Hex(lookAlike.meant) + ")?";
    return text;
}

// A text value: a string of code page 437 characters, at most maxLength of them.
bool ReadText(Reading& reading, const toml::node& node, const char* what, int maxLength, std::string& bytes)
{
    const toml::value<std::string>* value = node.as_string();
    if (value == nullptr) {
        reading.Add(node.source(), std::string(what) + " must be a string");
        return false;
    }
    char32_t missing = 0;
    if (!ToCp437(value->get(), bytes, missing)) {
        reading.Add(node.source(), std::string(what) + " holds " + MissingCharacter(missing));
        return false;
    }
    if (static_cast<int>(bytes.size()) > maxLength) {
        reading.Add(node.source(), std::string(what) + " is longer than " + std::to_string(maxLength) + " characters");
        return false;
    }
    return true;
}

// The shell keeps every title and description it makes padded with blanks to
// its full length; the export leaves them out, and here they come back.
void PadAsTheShell(std::string& text)
{
    text.resize(menuTextLength, ' ');
}

bool IsMenuName(const std::string& name)
{
    return !name.empty() && name.size() <= maxMenuNameLength && name.find('.') == std::string::npos &&
           IsCreatableDosName(Text(name + ".MNU"));
}

void ReadRun(Reading& reading, const toml::node& node, ImportedEntry& entry)
{
    const toml::array* lines = node.as_array();
    if (lines == nullptr) {
        reading.Add(node.source(), "run must be an array of strings");
        return;
    }
    if (static_cast<int>(lines->size()) > maxProcessLines)
        reading.Add((*lines)[maxProcessLines].source(),
                    "run has more than " + std::to_string(maxProcessLines) + " lines");
    for (const toml::node& line : *lines) {
        std::string bytes;
        if (!ReadText(reading, line, "a run line", maxRunLineLength, bytes))
            continue;
        // The store ends its lines with 01 and knows the lines 02 and 04 as marks.
        if (bytes.find(lineEndByte) != std::string::npos || bytes == std::string(1, processEndByte) ||
            bytes == std::string(1, noReloadByte))
            reading.Add(line.source(), "a run line cannot hold \u263A (01h) nor be \u263B (02h) or \u2666 (04h) alone: "
                                       "the store marks its lines with them");
        else
            entry.run.push_back(std::move(bytes));
    }
}

void ReadEntry(Reading& reading, const toml::table& table, ImportedEntry& entry)
{
    bool hasDescription = false;
    bool hasRun = false;
    for (const auto& [key, node] : table) {
        if (key == "description") {
            hasDescription = true;
            if (ReadText(reading, node, "the description", menuTextLength, entry.description))
                PadAsTheShell(entry.description);
        } else if (key == "run") {
            hasRun = true;
            ReadRun(reading, node, entry);
        } else if (key == "reload") {
            if (const toml::value<bool>* reload = node.as_boolean())
                entry.reload = reload->get();
            else
                reading.Add(node.source(), "reload must be true or false");
        } else {
            reading.Add(key.source(), "unknown key \"" + std::string(key.str()) + "\" in an entry");
        }
    }
    if (!hasDescription)
        reading.Add(table.source(), "the entry has no description");
    if (!hasRun)
        reading.Add(table.source(), "the entry has no run");
}

void ReadMenu(Reading& reading, const toml::table& table, ImportedMenu& menu)
{
    menu.line = static_cast<int>(table.source().begin.line);
    menu.column = static_cast<int>(table.source().begin.column);
    bool hasName = false;
    bool hasTitle = false;
    for (const auto& [key, node] : table) {
        if (key == "name") {
            hasName = true;
            if (ReadText(reading, node, "the name", maxMenuNameLength, menu.name)) {
                for (char& c : menu.name)
                    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                // Said as the user wrote it, in UTF-8, not in the code page's bytes.
                if (!IsMenuName(menu.name))
                    reading.Add(node.source(), "\"" + node.as_string()->get() +
                                                   "\" is not a menu name (1 to 8 characters "
                                                   "that a DOS file name may hold)");
            }
        } else if (key == "title") {
            hasTitle = true;
            if (ReadText(reading, node, "the title", menuTextLength, menu.title))
                PadAsTheShell(menu.title);
        } else if (key == "entry") {
            const toml::array* entries = node.as_array();
            if (entries == nullptr || !entries->is_array_of_tables()) {
                reading.Add(node.source(), "entry must be a list of tables, [[menu.entry]]");
                continue;
            }
            if (static_cast<int>(entries->size()) > maxEntries)
                reading.Add((*entries)[maxEntries].source(),
                            "the menu has more than " + std::to_string(maxEntries) + " entries");
            menu.entries.resize(entries->size());
            for (std::size_t i = 0; i < entries->size(); ++i)
                ReadEntry(reading, *(*entries)[i].as_table(), menu.entries[i]);
        } else {
            reading.Add(key.source(), "unknown key \"" + std::string(key.str()) + "\" in a menu");
        }
    }
    if (!hasName)
        reading.Add(table.source(), "the menu has no name");
    if (!hasTitle)
        reading.Add(table.source(), "the menu has no title");
}

void ReadMenus(Reading& reading, const toml::table& root, std::vector<ImportedMenu>& menus)
{
    for (const auto& [key, node] : root) {
        if (key != "menu") {
            reading.Add(key.source(), "unknown key \"" + std::string(key.str()) + "\"");
            continue;
        }
        const toml::array* tables = node.as_array();
        if (tables == nullptr || !tables->is_array_of_tables()) {
            reading.Add(node.source(), "menu must be a list of tables, [[menu]]");
            continue;
        }
        if (static_cast<int>(tables->size()) > maxMenus)
            reading.Add((*tables)[maxMenus].source(), "more than " + std::to_string(maxMenus) + " menus");
        menus.resize(tables->size());
        for (std::size_t i = 0; i < tables->size(); ++i)
            ReadMenu(reading, *(*tables)[i].as_table(), menus[i]);
    }
    for (std::size_t i = 0; i < menus.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (!menus[i].name.empty() && menus[i].name == menus[j].name) {
                reading.faults.push_back({static_cast<std::uint32_t>(menus[i].line),
                                          static_cast<std::uint32_t>(menus[i].column),
                                          "the menu " + menus[i].name + " is named a second time"});
                break;
            }
}

// The text is parsed in pieces on a few threads only when it is this large;
// below, starting the threads costs more than they save.
constexpr std::size_t parallelTextBytes = 128 * 1024;

// Menus read from one piece of the text: lines [firstLine, ...) of the whole,
// each beginning with a [[menu]] header, parsed on their own.
struct Piece
{
    std::string_view text;
    std::uint32_t firstLine = 1;
    std::vector<ImportedMenu> menus;
    bool clean = false;
};

// Parses one piece and reads its menus; clean only when the piece holds
// nothing but [[menu]] tables and neither the parser nor a check found a
// fault. Anything else is left to the serial reading, which then reports it.
void ReadPiece(Piece& piece, std::string_view fileName)
{
    toml::parse_result parsed = toml::parse(piece.text, fileName);
    if (!parsed)
        return;
    const toml::table& root = parsed.table();
    for (const auto& [key, node] : root) {
        const toml::array* tables = node.as_array();
        if (key != "menu" || tables == nullptr || !tables->is_array_of_tables())
            return;
        piece.menus.resize(tables->size());
        Reading reading;
        for (std::size_t i = 0; i < tables->size(); ++i) {
            ReadMenu(reading, *(*tables)[i].as_table(), piece.menus[i]);
            // The piece's lines count from one; the menu stands further down the whole text.
            piece.menus[i].line += static_cast<int>(piece.firstLine) - 1;
        }
        if (!reading.faults.empty())
            return;
    }
    piece.clean = true;
}

// A fast path for large texts. A line that begins with "[[menu]]" starts a new
// menu wherever it is not inside a multi-line string; there the text can be
// cut, and the pieces parsed on their own give the same menus as the whole,
// provided each piece holds only [[menu]] tables (a cut inside a multi-line
// string or a value leaves the piece before it unterminated, a fault). So any
// fault of any kind, in any piece, throws the pieces away: the serial reading
// of the whole text then reports the faults exactly where they stand. The
// checks across menus (how many, a name twice) are left to it as well.
bool ReadMenusInPieces(std::string_view text, std::string_view fileName, std::vector<ImportedMenu>& menus)
{
    const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
    if (text.size() < parallelTextBytes || threads < 2)
        return false;

    // Where each [[menu]] line begins, and its line number.
    struct Cut
    {
        std::size_t at;
        std::uint32_t line;
    };
    std::vector<Cut> cuts;
    constexpr std::string_view header = "[[menu]]";
    std::uint32_t line = 1;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, header.size(), header) == 0)
            cuts.push_back({at, line});
        const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
        if (end == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
        ++line;
    }
    // What stands before the first menu may only be blank or comments, which
    // parse to nothing; anything else is the serial reading's to judge.
    if (cuts.empty())
        return false;
    if (toml::parse_result before = toml::parse(text.substr(0, cuts.front().at), fileName);
        !before || !before.table().empty())
        return false;

    // Pieces of about equal size, each starting at a cut.
    std::vector<Piece> pieces;
    const std::size_t share = (text.size() - cuts.front().at) / threads + 1;
    for (std::size_t c = 0; c < cuts.size();) {
        std::size_t next = c + 1;
        while (next < cuts.size() && cuts[next].at - cuts[c].at < share)
            ++next;
        const std::size_t end = next < cuts.size() ? cuts[next].at : text.size();
        Piece piece;
        piece.text = text.substr(cuts[c].at, end - cuts[c].at);
        piece.firstLine = cuts[c].line;
        pieces.push_back(std::move(piece));
        c = next;
    }
    std::vector<std::thread> workers;
    for (std::size_t p = 1; p < pieces.size(); ++p)
        workers.emplace_back(ReadPiece, std::ref(pieces[p]), fileName);
    ReadPiece(pieces.front(), fileName);
    for (std::thread& worker : workers)
        worker.join();

    std::size_t total = 0;
    for (const Piece& piece : pieces) {
        if (!piece.clean)
            return false;
        total += piece.menus.size();
    }
    if (total > static_cast<std::size_t>(maxMenus))
        return false;
    for (Piece& piece : pieces)
        for (ImportedMenu& menu : piece.menus)
            menus.push_back(std::move(menu));
    for (std::size_t i = 0; i < menus.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (menus[i].name == menus[j].name) {
                menus.clear();
                return false;
            }
    return true;
}

// The parser's words, without the names of its own settings that some of them
// end with (" (TOML_MAX_NESTED_VALUES)"), which mean nothing to the user.
std::string WithoutInternalNames(std::string_view description)
{
    std::string text(description);
    for (std::size_t at = text.find(" (TOML_"); at != std::string::npos; at = text.find(" (TOML_", at)) {
        const std::size_t end = text.find(')', at);
        if (end == std::string::npos)
            break;
        text.erase(at, end + 1 - at);
    }
    return text;
}

}   // namespace

bool ReadMenusText(std::string_view text, std::string_view fileName, std::vector<ImportedMenu>& menus,
                   std::vector<std::string>& faults)
{
    menus.clear();
    if (ReadMenusInPieces(text, fileName, menus))
        return true;
    menus.clear();
    toml::parse_result parsed = toml::parse(text, fileName);
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        faults.push_back(FaultLine(fileName, error.source().begin.line, error.source().begin.column,
                                   WithoutInternalNames(error.description())));
        return false;
    }
    Reading reading;
    ReadMenus(reading, parsed.table(), menus);
    std::stable_sort(reading.faults.begin(), reading.faults.end(), [](const Fault& a, const Fault& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const Fault& fault : reading.faults)
        faults.push_back(FaultLine(fileName, fault.line, fault.column, fault.what));
    return reading.faults.empty();
}

std::string FaultLine(std::string_view fileName, std::uint32_t line, std::uint32_t column, const std::string& what)
{
    std::string text = std::string(fileName) + ':' + std::to_string(line) + ':' + std::to_string(column) + ": ";
    // The parser's words may quote the file's own bytes, a line end or a
    // terminal control among them: shown as \xNN, a fault stays one line and
    // sends nothing to the terminal.
    for (const char c : what) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}
