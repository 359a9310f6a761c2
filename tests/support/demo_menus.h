// The demo menus as scripts/demo makes them: demo/menus.toml imported by the
// built qbk into a directory, with the demo's note and its helpers in bin/
// beside them.
#pragma once

#include <string>

// True when the directory (created if missing) holds the demo afterwards.
bool MakeDemoMenus(const std::string& directory);
