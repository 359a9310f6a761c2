// Whole host files named by host paths, for what the starter reads and writes
// outside the DOS drives (the text form of the menus).
#pragma once

#include <string>
#include <string_view>

// Each returns 0 or the host's error number (HostErrorText names it).
int ReadWholeHostFile(const char* hostPath, std::string& contents);
int WriteWholeHostFile(const char* hostPath, std::string_view contents);

// Reads hostPath whole, but refuses (EFBIG) one that holds more than limit
// bytes once that many have come, so that an endless source ends early. With
// stopAtZero, a byte 00 ends the reading too: contents then ends with it.
int ReadHostFileUpTo(const char* hostPath, std::size_t limit, std::string& contents, bool stopAtZero = false);

// Writes every byte to the open descriptor; 0 or the host's error number
// (EPIPE for a reader that went away, which is then not killed by SIGPIPE).
int WriteAllToHost(int descriptor, std::string_view contents);

// Puts contents in hostPath so that the path holds the old text or the new,
// never part of one: written beside it in the same directory, flushed, renamed
// over it and the directory flushed. A link is followed and its target
// replaced, as an editor saves through a link; a path that is not a regular
// file (a device, a pipe) is written straight into. Keeps an existing file's
// permissions. 0 or the host's error number.
int ReplaceHostFile(const char* hostPath, std::string_view contents);
