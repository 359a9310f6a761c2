/*
 * Runs one shell command whose steps are joined by &&, so the first step that fails stops the
 * copying and the import.
 */
#include "support/demo_menus.h"

#include <cstdlib>

bool MakeDemoMenus(const std::string& directory)
{
    // No mapping from outside: drive C: is the directory itself.
    const std::string command = "mkdir -p '" + directory + "' && cp '" QBK_SOURCE_DIR "/demo/NOTES.TXT' '" + directory +
                                "' && cp -R '" QBK_SOURCE_DIR "/demo/bin' '" + directory + "/bin' && cd '" + directory +
                                "' && env -u QBK_DRIVES '" QBK_BUILD_DIR "/qbk' --import '" QBK_SOURCE_DIR
                                "/demo/menus.toml'";
    // Zero comes back when the whole chain succeeded.
    return std::system(command.c_str()) == 0;
}
