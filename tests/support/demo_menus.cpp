#include "support/demo_menus.h"

#include <cstdlib>

bool MakeDemoMenus(const std::string& directory)
{
    // No mapping from outside: drive C: is the directory itself. The marker names
    // the qbk and the script the good-bye entry points back to, as scripts/demo
    // writes it.
    const std::string command = "mkdir -p '" + directory + "' && cp '" QBK_SOURCE_DIR "/demo/NOTES.TXT' '" + directory +
                                "' && cp -R '" QBK_SOURCE_DIR "/demo/bin' '" + directory + "/bin' && cd '" + directory +
                                "' && printf '%s\\n' '" QBK_BUILD_DIR "/qbk' '" QBK_SOURCE_DIR
                                "/scripts/demo' > .qbk-demo && env -u QBK_DRIVES '" QBK_BUILD_DIR
                                "/qbk' --import '" QBK_SOURCE_DIR "/demo/menus.toml'";
    return std::system(command.c_str()) == 0;
}
