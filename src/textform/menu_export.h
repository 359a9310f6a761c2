// The menus of the current directory as text: TOML, one [[menu]] table per menu
// in catalogue order, each with its [[menu.entry]] tables, every text in UTF-8
// as the screen shows its code page 437 characters. The import reads it back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textform/menu_text.h"

// Every menu of the current directory as far as it can be read, in catalogue
// order, in the shape the import takes: what a damaged file or store keeps is
// left out or cut to what the import accepts, and each such damage adds one
// line to damages saying what was left out or cut. A missing store gives every
// entry an empty run, as the shell would run it. False when a damage was met
// or the directory holds more menu files than the catalogue has room for (the
// menus then are the ones the catalogue holds).
bool ReadDiskMenus(std::vector<ImportedMenu>& menus, std::vector<std::string>& damages);

// The text of menus, each after the one before.
void AppendMenusText(std::string& text, const std::vector<ImportedMenu>& menus);

// ReadDiskMenus and AppendMenusText in one: false as ReadDiskMenus.
bool AppendMenusText(std::string& text, std::vector<std::string>& damages);
bool AppendMenusText(std::string& text);

// As AppendMenusText, of one state: the reading is confirmed afterwards (no
// file it read replaced meanwhile, no change decided meanwhile) and taken
// again until it is, without the lock; damages are those of that reading.
bool AppendConfirmedMenusText(std::string& text, std::vector<std::string>& damages);
bool AppendConfirmedMenusText(std::string& text);

// A TOML basic string of code page 437 bytes, quotes included. Byte 00 (which
// the screen shows as a space) is written as its escape, so that every byte
// reads back as itself.
void AppendQuotedCp437(std::string& text, std::string_view bytes);
