// The pictures of the screens in docs/ are what the program draws: the shell,
// its clock fixed, on the demo menus in a terminal emulator, each screen made
// again and compared with the committed picture. scripts/pictures writes them
// (QBK_WRITE_PICTURES set) after a change of a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/demo_menus.h"
#include "support/pty_terminal.h"
#include "support/screen_svg.h"

namespace
{

struct Picture
{
    const char* file;                // in docs/
    std::vector<const char*> keys;   // from the screen before
    const char* lowestText;          // on the lowest row the picture changes
};

const Picture pictures[] = {
    {"main-screen.svg", {}, "Availible Menus:"},
    {"editing-panel.svg", {"F3", "F3"}, "F7 - Move   Tagged"},
    {"process-editor.svg", {"F3"}, "Save"},
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ScreenPictures, AreWhatTheProgramDraws)
{
    char pattern[] = "/tmp/qbk-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    ASSERT_TRUE(MakeDemoMenus(directory));
    // The process editor lists the demo's folder of helpers with its date: one
    // fixed stamp, as the clock is fixed, so the picture does not follow the day
    // the demo was made.
    const timespec stamps[2] = {{760'000'000, 0}, {760'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (directory + "/bin").c_str(), stamps, 0), 0);
    const bool writing = std::getenv("QBK_WRITE_PICTURES") != nullptr;

    PtyTerminal terminal;
    PtyOptions options;
    options.colorTerm = "truecolor";
    options.workingDirectory = directory;
    // One drive and no pointer, so nothing of the machine or the mouse shows.
    options.environment = {
        "QBK_DRIVES=C=" + directory, "QBK_MOUSE=off", "LANG=C.UTF-8", "LC_ALL", "LC_CTYPE", "TZ=UTC0"};
    ASSERT_TRUE(terminal.Start(ProgramPath("picture_shell"), {"MAIN"}, options));
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.file);
        for (const char* key : picture.keys)
            terminal.Write(TerminalKey(key));
        ASSERT_TRUE(terminal.WaitForText(picture.lowestText)) << terminal.ScreenText();
        const std::string path = std::string(QBK_SOURCE_DIR "/docs/") + picture.file;
        if (writing) {
            // The picture is whole once a look at the output finds nothing new.
            std::string last;
            for (std::string now = ScreenSvg(terminal); now != last; now = ScreenSvg(terminal)) {
                last = now;
                terminal.Pump(200);
            }
            std::ofstream(path, std::ios::binary) << last;
            continue;
        }
        const std::string committed = ReadFile(path);
        ASSERT_FALSE(committed.empty()) << path << " is missing: run scripts/pictures";
        EXPECT_TRUE(terminal.WaitUntil([&] { return ScreenSvg(terminal) == committed; }))
            << picture.file << " no longer matches the screen (run scripts/pictures and look at the change):\n"
            << terminal.ScreenText();
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// ---- Renders ----

struct Rgb
{
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture as a renderer drew it, from a binary PPM (P6, 8 bits).
struct Raster
{
    int width = 0, height = 0;
    std::string bytes;

    Rgb At(int x, int y) const
    {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]),
                static_cast<unsigned char>(bytes[at + 2])};
    }
};

// The standard output of a shell command.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

bool ReadPpm(const std::string& data, Raster& raster)
{
    std::istringstream in(data);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> raster.width >> raster.height >> maximum) || magic != "P6" || maximum != 255)
        return false;
    in.get();
    raster.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return raster.bytes.size() == static_cast<std::size_t>(raster.width) * raster.height * 3;
}

// One glyph of a picture as its SVG places it, at cell column, row (from 1).
struct PlacedGlyph
{
    int column, row;
    char32_t character;
    Rgb colour;
};

// The glyphs of a picture as ScreenSvg writes them: one text element per run,
// at the run's first cell, the cells of 9 by 16 pixels, the baseline 4 above a
// cell's foot.
std::vector<PlacedGlyph> PlacedGlyphs(const std::string& svg)
{
    std::vector<PlacedGlyph> glyphs;
    std::istringstream lines(svg);
    for (std::string line; std::getline(lines, line);) {
        // A run's cells follow on from its first x; any further x are those cells'.
        static const std::regex element(R"re(<text x="(\d+)[^"]*" y="(\d+)" fill="#([0-9A-Fa-f]{6})">(.*)</text>)re");
        std::smatch match;
        if (!std::regex_match(line, match, element))
            continue;
        const int x = std::stoi(match[1]);
        const int y = std::stoi(match[2]);
        const unsigned colour = static_cast<unsigned>(std::stoul(match[3], nullptr, 16));
        const Rgb rgb = {static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 0xFF),
                         static_cast<int>(colour & 0xFF)};
        const std::string text = match[4];
        int column = x / 9 + 1;
        for (std::size_t i = 0; i < text.size(); ++column) {
            char32_t c = static_cast<unsigned char>(text[i]);
            if (c == '&') {
                const std::size_t end = text.find(';', i);
                const std::string entity = text.substr(i, end - i + 1);
                c = entity == "&amp;" ? U'&' : entity == "&lt;" ? U'<' : U'>';
                i = end + 1;
            } else if (c < 0x80) {
                ++i;
            } else {
                const int length = c >= 0xE0 ? 3 : 2;
                c &= length == 3 ? 0x0F : 0x1F;
                for (int k = 1; k < length; ++k)
                    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
                i += length;
            }
            glyphs.push_back({column, (y + 4) / 16, c, rgb});
        }
    }
    return glyphs;
}

// Whether a cell of a render holds ink of colour: a pixel at least half way
// from the cell's background (its commonest colour) towards it.
bool CellHasInk(const Raster& raster, int column, int row, const Rgb& colour)
{
    std::vector<std::pair<Rgb, int>> counts;
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * 9; x < column * 9; ++x) {
            const Rgb pixel = raster.At(x, y);
            auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == pixel; });
            if (found == counts.end())
                counts.push_back({pixel, 1});
            else
                ++found->second;
        }
    const Rgb background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                               return a.second < b.second;
                           })->first;
    const int dr = colour.red - background.red, dg = colour.green - background.green,
              db = colour.blue - background.blue;
    const int span = dr * dr + dg * dg + db * db;
    if (span == 0)
        return false;
    for (const auto& [pixel, count] : counts) {
        const int toward = (pixel.red - background.red) * dr + (pixel.green - background.green) * dg +
                           (pixel.blue - background.blue) * db;
        if (2 * toward > span)
            return true;
    }
    return false;
}

bool OnPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Drawn by librsvg and by ImageMagick's own renderer (and by headless Chromium
// where it is installed), every glyph of the box-drawing block has ink in its
// own cell: a frame line drawn narrower than its cells leaves the corner it
// should reach empty. scripts/pictures installs the two renderers and sets
// QBK_CHECK_RENDERS, which makes a missing one a failure; elsewhere the check
// runs where both are at hand.
TEST(ScreenPictures, EveryFrameGlyphIsDrawnInItsOwnCellByEachRenderer)
{
    const bool required = std::getenv("QBK_CHECK_RENDERS") != nullptr;
    if (!OnPath("rsvg-convert") || !OnPath("convert")) {
        if (required)
            FAIL() << "rsvg-convert (librsvg2-bin) or convert (imagemagick) is not installed";
        GTEST_SKIP() << "rsvg-convert or convert is missing; scripts/pictures installs them";
    }
    struct Renderer
    {
        const char* name;
        std::string command;   // %s: the picture's path
    };
    std::vector<Renderer> renderers = {
        {"librsvg", "rsvg-convert '%s' | convert png:- -depth 8 ppm:-"},
        {"ImageMagick", "convert 'msvg:%s' -depth 8 ppm:-"},
    };
    // Chromium writes its screenshot to a file: one of this run's own.
    char folder[] = "/tmp/qbk-render-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string scratch = std::string(folder) + "/shot.png";
    if (OnPath("chromium"))
        renderers.push_back({"Chromium", std::string("timeout 120 chromium --headless --no-sandbox --disable-gpu "
                                                     "--hide-scrollbars --window-size=720,400 --screenshot=") +
                                             scratch + " 'file://%s' >/dev/null 2>&1 && convert " + scratch +
                                             " -depth 8 ppm:-"});
    for (const Picture& picture : pictures) {
        const std::string path = std::string(QBK_SOURCE_DIR "/docs/") + picture.file;
        const std::vector<PlacedGlyph> glyphs = PlacedGlyphs(ReadFile(path));
        const auto frames = std::count_if(glyphs.begin(), glyphs.end(), [](const PlacedGlyph& glyph) {
            return glyph.character >= 0x2500 && glyph.character <= 0x257F;
        });
        ASSERT_GT(frames, 100) << path << " holds too few frame glyphs to be a screen";
        for (const Renderer& renderer : renderers) {
            SCOPED_TRACE(std::string(picture.file) + " drawn by " + renderer.name);
            std::string command = renderer.command;
            for (std::size_t at; (at = command.find("%s")) != std::string::npos;)
                command.replace(at, 2, path);
            Raster raster;
            ASSERT_TRUE(ReadPpm(CommandOutput(command), raster)) << command;
            ASSERT_EQ(raster.width, 720);
            ASSERT_EQ(raster.height, 400);
            std::vector<std::string> empty;
            for (const PlacedGlyph& glyph : glyphs)
                if (glyph.character >= 0x2500 && glyph.character <= 0x257F &&
                    !CellHasInk(raster, glyph.column, glyph.row, glyph.colour))
                    empty.push_back("row " + std::to_string(glyph.row) + " column " + std::to_string(glyph.column));
            EXPECT_TRUE(empty.empty()) << empty.size() << " frame cells without their glyph, the first at "
                                       << (empty.empty() ? "" : empty.front());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}   // namespace
