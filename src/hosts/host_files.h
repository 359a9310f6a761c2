// Whole host files named by host paths, for what the starter reads and writes
// outside the DOS drives (the text form of the menus).
#pragma once

#include <string>
#include <string_view>

// Each returns 0 or the host's error number (HostErrorText names it).
int ReadWholeHostFile(const char* hostPath, std::string& contents);
int WriteWholeHostFile(const char* hostPath, std::string_view contents);
