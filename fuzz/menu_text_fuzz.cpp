// The reading of menus as text on arbitrary bytes: whatever it accepts keeps
// every limit of the menus, and written out again as text it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "textform/menu_export.h"
#include "textform/menu_import.h"

// Aborts in the fuzzer's own process, as this target forks no child, so a failed condition ends
// the run on the input that caused it.
static void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Writes the menus in the form ReadMenusText reads, keeping the order of menus, entries and lines,
// since the caller compares them index by index.
static std::string TextOf(const std::vector<ImportedMenu>& menus)
{
    std::string text;
    for (const ImportedMenu& menu : menus) {
        text += "[[menu]]\nname = ";
        AppendQuotedCp437(text, menu.name);
        text += "\ntitle = ";
        AppendQuotedCp437(text, menu.title);
        for (const ImportedEntry& entry : menu.entries) {
            text += "\n[[menu.entry]]\ndescription = ";
            AppendQuotedCp437(text, entry.description);
            text += "\nrun = [";
            // Every line gets a comma, the last one too, which a TOML array allows; an entry
            // without lines gives "run = []".
            for (const std::string& line : entry.run) {
                AppendQuotedCp437(text, line);
                text += ',';
            }
            // Written for false as well, so the second reading never depends on a default.
            text += entry.reload ? "]\nreload = true\n" : "]\nreload = false\n";
        }
        // Ends the title line of a menu without entries; otherwise the next "[[menu]]" would land
        // on that same line.
        text += '\n';
    }
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    const bool accepted = ReadMenusText(text, "f.toml", menus, faults);
    // A refusal must name at least one fault, and an accepted text must have none.
    Require(accepted == faults.empty());
    // Each fault is a single line that starts with the file name passed in and a colon.
    for (const std::string& fault : faults)
        Require(fault.rfind("f.toml:", 0) == 0 && fault.find('\n') == std::string::npos);
    if (!accepted)
        return 0;

    Require(menus.size() <= static_cast<std::size_t>(maxMenus));
    for (const ImportedMenu& menu : menus) {
        // Only the name must not be empty; a title, a description or a run may be.
        Require(!menu.name.empty() && menu.name.size() <= static_cast<std::size_t>(maxMenuNameLength));
        Require(menu.title.size() <= static_cast<std::size_t>(menuTextLength));
        Require(menu.entries.size() <= static_cast<std::size_t>(maxEntries));
        for (const ImportedEntry& entry : menu.entries) {
            Require(entry.description.size() <= static_cast<std::size_t>(menuTextLength));
            Require(entry.run.size() <= static_cast<std::size_t>(maxProcessLines));
            for (const std::string& line : entry.run)
                Require(line.size() <= static_cast<std::size_t>(maxRunLineLength) &&
                        line.find(lineEndByte) == std::string::npos);
        }
    }

    std::vector<ImportedMenu> again;
    // faults can be used again because it is empty here: the text was accepted, and the first
    // check ties that to no faults.
    Require(ReadMenusText(TextOf(menus), "f.toml", again, faults));
    // The counts are compared before the loops, as again is indexed with the bounds of menus.
    Require(again.size() == menus.size());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        Require(again[i].name == menus[i].name && again[i].title == menus[i].title);
        Require(again[i].entries.size() == menus[i].entries.size());
        for (std::size_t j = 0; j < menus[i].entries.size(); ++j) {
            Require(again[i].entries[j].description == menus[i].entries[j].description);
            Require(again[i].entries[j].run == menus[i].entries[j].run);
            Require(again[i].entries[j].reload == menus[i].entries[j].reload);
        }
    }
    return 0;
}
