// The code page 437 glyphs the screens are drawn with, and the command tokens
// built from them. A token is the word a click on a label reads, so it is the
// label itself with whatever frame or block touches it on the screen.
#pragma once

#include "machine/text.h"

// ---- Glyphs ----

constexpr char guillemetOpen = '\xAF';    // »
constexpr char guillemetClose = '\xAE';   // «
constexpr char lineH = '\xCD';            // ═
constexpr char lineV = '\xBA';            // ║
constexpr char cornerTL = '\xC9';         // ╔
constexpr char cornerTR = '\xBB';         // ╗
constexpr char cornerBL = '\xC8';         // ╚
constexpr char cornerBR = '\xBC';         // ╝
constexpr char teeLeft = '\xCC';          // ╠
constexpr char teeRight = '\xB9';         // ╣
constexpr char shade = '\xB0';            // ░
constexpr char fullBlock = '\xDB';        // █
constexpr char arrowUp = '\x18';          // ↑
constexpr char arrowDown = '\x19';        // ↓
constexpr char tagMark = '\x04';          // ♦

// ---- Tokens ----

// The main screen's buttons; editing mode reads the same ones.
constexpr Text executeToken = "\xAF"
                              "Execute\xAE";
constexpr Text helpToken = "\xAF"
                           "Help\xAE";
constexpr Text searchToken = "\xAFSearch\xAE";
constexpr Text editToken = "\xAF"
                           "Edit\xAE";
constexpr Text quitToken = "\xAFQuit\xAE";

// A full-screen box's »Quit«: the frame, the block and the label touch.
constexpr Text boxQuitToken = "\xBA\xDB\xAFQuit\xAE";

// The entry list's scroll arrows read with the frame in front of them.
constexpr Text listUpToken = "\xBA\x18";
constexpr Text listDownToken = "\xBA\x19";

// The editing panel's two step buttons.
constexpr Text panelUpToken = "\xDB\x18\xDB";
constexpr Text panelDownToken = "\xDB\x19\xDB";

// Left by the process editor when it was closed without saving.
constexpr Text noSaveToken = "NoSave";
