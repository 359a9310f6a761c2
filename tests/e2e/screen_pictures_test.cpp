// The pictures of the screens in docs/ are what the program draws: the shell,
// its clock fixed, on the demo menus in a terminal emulator, each screen made
// again and compared with the committed picture. scripts/pictures writes them
// (QBK_WRITE_PICTURES set) after a change of a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}   // namespace
