// The menus of the current directory as text: TOML, one [[menu]] table per menu
// in catalogue order, each with its [[menu.entry]] tables, every text in UTF-8
// as the screen shows its code page 437 characters. The import reads it back.
#pragma once

#include <string>
#include <string_view>

// Appends the text of every menu of the current directory to text. False when
// the directory holds more menu files than the catalogue has room for: the text
// then holds the ones the catalogue does. A damaged store gives the lines found
// up to its end; a missing one gives every entry an empty run.
bool AppendMenusText(std::string& text);

// As AppendMenusText, of one state: the reading is confirmed afterwards (no
// file it read replaced meanwhile, no change decided meanwhile) and taken
// again until it is, without the lock.
bool AppendConfirmedMenusText(std::string& text);

// A TOML basic string of code page 437 bytes, quotes included. Byte 00 (which
// the screen shows as a space) is written as its escape, so that every byte
// reads back as itself.
void AppendQuotedCp437(std::string& text, std::string_view bytes);
