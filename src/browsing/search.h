// Search through every menu: the "Find>" prompt and the walk from the entry
// after the current one, menu after menu in catalogue order and round again, to
// the first entry whose description holds the text or whose number is the text.
#pragma once

struct Text;

// Asks for a search text, starting from searchText, then searches for it.
// Nothing happens in an empty menu, for a text of no more than spaces or after
// Escape.
void PromptSearch();

// The walk, for text in any case. Leaves the match (or, without one, the starting entry) current,
// loaded and drawn; nothing is said when nothing matched.
void SearchMenus(const Text& text);

// The two search commands of the browsing screens: the search token searches
// again for searchText when there is one, and Shift-F2 asks for a new text.
void ActOnSearchCommands(const Text& key);

// Moves the catalogue and entry highlights onto menu number menu and entry
// number entry, scrolling where they would leave their lists.
void PlaceCursors(int menu, int entry);

// The text read as a whole number: an optional sign, then decimal digits or a
// dollar sign and hexadecimal digits, within 16 bits; 0 for any other text.
int SearchNumber(const Text& text);
