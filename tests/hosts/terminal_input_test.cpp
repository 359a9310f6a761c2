// The input decoder: bytes real terminals send become the keys a PC BIOS files,
// partial and broken input is handled without inventing keys.
#include "hosts/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/bios_keys.h"
#include "support/terminal_answers.h"

namespace
{

// What one feeding of bytes gave: the events in the order they were decoded, and whether the
// decoder stopped in the middle of something.
struct Decoded
{
    std::vector<HostEvent> events;
    bool needMore = false;   // the decoder was left waiting for more bytes
};

// Feeds bytes, takes every event; waitedOut says the escape wait ran out after them.
Decoded DecodeAll(TerminalInput& input, std::string_view bytes, bool waitedOut = false)
{
    // The bytes must fit the room the decoder has left. Short inputs always do here; the two tests
    // with long input measure TerminalInputRoom first. The decoder belongs to the caller and keeps
    // its state, so a sequence can be continued by a second call.
    FeedTerminalInput(input, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    Decoded decoded;
    HostEvent event;
    for (;;) {
        // Events are drawn until the decoder gives something else. That last result tells an
        // unfinished sequence, which needs more bytes, from input that is simply used up.
        const TerminalDecode result = NextTerminalEvent(input, waitedOut, event);
        if (result == TerminalDecode::event) {
            decoded.events.push_back(event);
            continue;
        }
        decoded.needMore = result == TerminalDecode::needMore;
        return decoded;
    }
}

// Reduces events to their key words and fails the test if a mouse event is among them. The check
// is an EXPECT because the ASSERT forms cannot be used in a function that returns a value.
std::vector<std::uint16_t> KeyWords(const Decoded& decoded)
{
    std::vector<std::uint16_t> words;
    for (const HostEvent& event : decoded.events) {
        EXPECT_EQ(event.kind, HostEventKind::key);
        words.push_back(event.keyWord);
    }
    return words;
}

// Decodes bytes on a fresh decoder with the escape wait already over, so a lone ESC becomes the
// Escape key at once and an unfinished sequence is dropped. A C string passed here ends at its
// first NUL.
std::vector<std::uint16_t> KeysOf(std::string_view bytes)
{
    TerminalInput input;
    return KeyWords(DecodeAll(input, bytes, true));
}

// One table row: the bytes a terminal sends, the BIOS word they must become, and a name for the
// failure trace. In the recorded table a word of 0 means that no key may come out.
struct RecordedKey
{
    const char* bytes;
    std::uint16_t word;
    const char* what;
};

// One read() each, as recorded from tmux 3.3a, xterm 379 (with and without
// metaSendsEscape, UTF-8 and 8-bit) and a Linux console through tmux.
constexpr RecordedKey recordedKeys[] = {
    {"\x1bOP", keyF1, "F1"},
    {"\x1bOQ", keyF2, "F2"},
    {"\x1bOR", keyF3, "F3"},
    {"\x1bOS", keyF4, "F4"},
    {"\x1b[15~", keyF5, "F5"},
    {"\x1b[17~", keyF6, "F6"},
    {"\x1b[18~", keyF7, "F7"},
    {"\x1b[19~", keyF8, "F8"},
    {"\x1b[20~", keyF9, "F9"},
    {"\x1b[21~", keyF10, "F10"},
    {"\x1b[23~", keyF11, "F11"},
    {"\x1b[24~", keyF12, "F12"},
    {"\x1b[1;2P", keyShiftF1, "S-F1"},
    {"\x1b[1;2Q", keyShiftF2, "S-F2"},
    {"\x1b[1;2R", keyShiftF3, "S-F3"},
    {"\x1b[1;2S", keyShiftF4, "S-F4"},
    {"\x1b[15;2~", keyShiftF5, "S-F5"},
    {"\x1b[21;2~", keyShiftF10, "S-F10"},
    {"\x1b[1;5P", keyCtrlF1, "C-F1"},
    {"\x1b[1;3P", keyAltF1, "M-F1"},
    {"\x1b[A", keyUp, "Up"},
    {"\x1b[B", keyDown, "Down"},
    {"\x1b[C", keyRight, "Right"},
    {"\x1b[D", keyLeft, "Left"},
    {"\x1b[1;2A", keyUp, "S-Up"},
    {"\x1b[1;5A", 0x8DE0, "C-Up"},
    {"\x1b[1;5D", keyCtrlLeft, "C-Left"},
    {"\x1b[1~", keyHome, "Home (tmux)"},
    {"\x1b[4~", keyEnd, "End (tmux)"},
    {"\x1b[H", keyHome, "Home (xterm)"},
    {"\x1b[F", keyEnd, "End (xterm)"},
    {"\x1b[5~", keyPageUp, "PPage"},
    {"\x1b[6~", keyPageDown, "NPage"},
    {"\x1b[2~", keyInsert, "IC"},
    {"\x1b[3~", keyDelete, "DC"},
    {"\x7f", keyBackspace, "BSpace"},
    {"\x08", keyBackspace, "C-BackSpace (xterm)"},
    {"\x09", keyTab, "Tab"},
    {"\x1b[Z", keyShiftTab, "BTab"},
    {"\x0d", keyEnter, "Enter"},
    {"\x1b", keyEscape, "Escape"},
    {"\x1b"
     "a",
     keyAltA, "M-a"},
    {"\x1bx", keyAltX, "M-x"},
    {"\x1bX", keyAltX, "A-S-x"},
    {"\x01", keyCtrlA, "C-a"},
    {" ", keySpace, "Space"},
    {"5", 0x0635, "KP_5 with Num Lock"},
    {"7", 0x0837, "KP_Home with Num Lock"},
    {"\xe1", keyAltA, "Alt+a, 8-bit Meta"},
    {"\xf8", keyAltX, "Alt+x, 8-bit Meta"},
    {"\xc3\xa1", 0x00A0, "a acute (Alt+a without metaSendsEscape)"},
    {"\xc3\xb8", 0x0000, "o stroke: not in the code page, dropped"},
};

// Each row gets its own decoder through KeysOf, so no row depends on the one before. The 8-bit
// Meta rows show why the wait matters: 0xE1 could begin a UTF-8 character, and only when nothing
// follows is it read as 0x80 + 'a', Alt+a.
TEST(TerminalInputTest, RecordedSequencesBecomeBiosKeys)
{
    for (const RecordedKey& k : recordedKeys) {
        SCOPED_TRACE(k.what);
        const std::vector<std::uint16_t> words = KeysOf(k.bytes);
        // Word 0 is the mark for dropped input, so a key whose word really is 0 could not be
        // listed in this table.
        if (k.word == 0) {
            EXPECT_TRUE(words.empty());
        } else {
            ASSERT_EQ(words.size(), 1u);
            EXPECT_EQ(words[0], k.word) << std::hex << words[0];
        }
    }
}

// Older and rarer encodings must give the same words as the recorded ones. Every row here expects
// exactly one key; the word 0 mark is not used.
TEST(TerminalInputTest, OtherTerminalFormsOfTheSameKeys)
{
    constexpr RecordedKey forms[] = {
        {"\x1b[[A", keyF1, "console F1"},
        {"\x1b[[E", keyF5, "console F5"},
        {"\x1b[11~", keyF1, "rxvt F1"},
        {"\x1b[14~", keyF4, "rxvt F4"},
        {"\x1b[25~", keyShiftF3, "console S-F3"},
        {"\x1b[34~", keyShiftF10, "console S-F10"},
        {"\x1b[7~", keyHome, "rxvt Home"},
        {"\x1b[8~", keyEnd, "rxvt End"},
        {"\x1bOA", keyUp, "application cursor Up"},
        {"\x1bOH", keyHome, "application Home"},
        {"\x1bO2P", keyShiftF1, "old xterm S-F1"},
        {"\x1bOM", keyEnter, "number pad Enter, application mode"},
        {"\x1bOq", 0x0231, "number pad 1, application mode"},
        {"\x1bOk", 0x0D2B, "number pad +, application mode"},
        {"\x1b[23;2~", keyShiftF11, "S-F11"},
        {"\x1b[24;5~", 0x8A00, "C-F12"},
        {"\x1b[3;5~", 0x93E0, "C-Delete"},
        {"\x1b[1;3A", 0x9800, "A-Up"},
        {"\x1b[6;3~", 0xA100, "A-PgDn"},
        {"\x1b[H", keyHome, "Home"},
        {"\x1b"
         "1",
         AltDigitKey(1), "Alt+1"},
        {"\x1b"
         "0",
         AltDigitKey(10), "Alt+0"},
        {"\x1b\x7f", 0x0E00, "Alt+Backspace"},
        {"\x1a", CtrlKey('Z'), "Ctrl+Z"},
        {"\x00", 0x0300, "Ctrl+Space"},
        {"\xc3\xa9", 0x0082, "e acute"},
        {"\xe2\x95\x94", 0x00C9, "a box corner typed"},
    };
    for (const RecordedKey& k : forms) {
        SCOPED_TRACE(k.what);
        // The table's strings end at their first NUL; Ctrl+Space is that NUL.
        const std::string_view bytes = k.bytes[0] == 0 ? std::string_view("\0", 1) : std::string_view(k.bytes);
        const std::vector<std::uint16_t> words = KeysOf(bytes);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0], k.word) << std::hex << words[0];
    }
}

TEST(TerminalInputTest, ShiftFlagsTravelWithModifiedKeys)
{
    TerminalInput input;
    const Decoded decoded = DecodeAll(input, "\x1b[1;2A\x1b[1;5P\x1bxq");
    ASSERT_EQ(decoded.events.size(), 4u);
    // In these sequences the modifier number is 1 plus a bit sum of Shift 1, Alt 2 and Ctrl 4,
    // while the BIOS flags use Shift 2, Ctrl 4 and Alt 8. So 2 becomes 0x02 and 5 becomes 0x04. An
    // ESC prefix counts as Alt, 0x08, and the plain q shows that no flag sticks to the next key.
    EXPECT_EQ(decoded.events[0].shiftFlags, 0x02);
    EXPECT_EQ(decoded.events[1].shiftFlags, 0x04);
    EXPECT_EQ(decoded.events[2].shiftFlags, 0x08);
    EXPECT_EQ(decoded.events[3].shiftFlags, 0x00);
}

TEST(TerminalInputTest, LoneEscapeWaitsThenIsEscape)
{
    TerminalInput input;
    // An ESC may be the key or the first byte of a sequence, so without the end of the wait the
    // decoder must hold it back and ask for more.
    Decoded decoded = DecodeAll(input, "\x1b");
    EXPECT_TRUE(decoded.events.empty());
    EXPECT_TRUE(decoded.needMore);
    // No new bytes are fed; the end of the wait alone turns the held ESC into a key.
    decoded = DecodeAll(input, "", true);
    EXPECT_EQ(KeyWords(decoded), std::vector<std::uint16_t>{keyEscape});
    EXPECT_FALSE(decoded.needMore);
}

TEST(TerminalInputTest, SequenceSplitAcrossReadsIsOneKey)
{
    // Every split point of a sequence, the way a slow line delivers it.
    const std::string sequence = "\x1b[15;2~";
    // The sequence has seven bytes, so the splits run from 1 to 6 and both parts are never empty.
    // Split 1 leaves a bare ESC, which must not come out as Escape.
    for (std::size_t split = 1; split < sequence.size(); ++split) {
        SCOPED_TRACE(split);
        // A new decoder for each split keeps a failure at one point from spoiling the next.
        TerminalInput input;
        Decoded first = DecodeAll(input, sequence.substr(0, split));
        EXPECT_TRUE(first.events.empty());
        EXPECT_TRUE(first.needMore);
        Decoded second = DecodeAll(input, sequence.substr(split));
        EXPECT_EQ(KeyWords(second), std::vector<std::uint16_t>{keyShiftF5});
    }
}

// Once an introducer has followed the ESC, the end of the wait drops what has come instead of
// typing its bytes as text. Only a bare ESC turns into a key of its own.
TEST(TerminalInputTest, PartialSequenceThatStopsIsDroppedNotTyped)
{
    struct PartialCase
    {
        const char* bytes;
    };
    constexpr PartialCase cases[] = {{"\x1b["}, {"\x1b[1"}, {"\x1b[15;"}, {"\x1bO"}, {"\x1b[<0;12"}, {"\x1b[["}};
    for (const PartialCase& c : cases) {
        // The trace starts behind the ESC byte so that the message stays readable.
        SCOPED_TRACE(c.bytes + 1);
        TerminalInput input;
        // The same decoder is used again below: had it kept a part of the sequence, the k would be
        // swallowed as its continuation.
        EXPECT_TRUE(DecodeAll(input, c.bytes, true).events.empty());
        // What comes next is read on its own.
        EXPECT_EQ(KeyWords(DecodeAll(input, "k")), std::vector<std::uint16_t>{BiosKeyForCharacter('k')});
    }
}

TEST(TerminalInputTest, UnknownAndMalformedSequencesAreDroppedWhole)
{
    struct DropCase
    {
        const char* bytes;
        std::vector<std::uint16_t> words;
    };
    // The key behind each bad sequence proves where the drop ends: dropping too little would type
    // leftovers, too much would lose the key. Where a control byte or a new ESC breaks a sequence
    // off, only the beginning is dropped and the breaking byte is decoded as usual.
    const DropCase cases[] = {
        {"\x1b[99~x", {BiosKeyForCharacter('x')}},        // no such key
        {"\x1b[1;2;3;4Ax", {BiosKeyForCharacter('x')}},   // too many parameters
        {"\x1b[?1;2cx", {BiosKeyForCharacter('x')}},      // a device attributes answer
        {"\x1b[I\x1b[Ox", {BiosKeyForCharacter('x')}},    // focus in, focus out
        {"\x1b[2;99~x", {BiosKeyForCharacter('x')}},      // impossible modifier
        {"\x1b[1:2Ax", {BiosKeyForCharacter('x')}},       // colon form
        {"\x1bOzx", {BiosKeyForCharacter('x')}},
        {"\x1b[12\x01", {keyCtrlA}},                                // broken off by a control byte
        {"\x1b[1;5\x1b[B", {keyDown}},                              // broken off by a new sequence
        {"\x1b[<0;5M\x1b[<66;5;5Mx", {BiosKeyForCharacter('x')}},   // short report; sideways wheel
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.bytes + 1);
        EXPECT_EQ(KeysOf(c.bytes), c.words);
    }
    // A runaway sequence longer than anything a terminal sends is dropped, and
    // decoding goes on afterwards.
    std::string runaway = "\x1b[";
    // With its two opening bytes the sequence is two bytes longer than the decoder's whole
    // capacity, so it can never be held complete.
    runaway.append(terminalInputCapacity, '1');
    TerminalInput input;
    std::size_t at = 0;
    std::vector<std::uint16_t> words;
    while (at < runaway.size()) {
        // Feeding is limited to the free room. The loop moves on only because the decoder gives up
        // on the sequence and frees its buffer; if it held on to a full buffer, the chunk would
        // stay 0 and the loop would not end.
        const std::size_t chunk =
            std::min<std::size_t>(static_cast<std::size_t>(TerminalInputRoom(input)), runaway.size() - at);
        const std::vector<std::uint16_t> some = KeyWords(DecodeAll(input, runaway.substr(at, chunk)));
        words.insert(words.end(), some.begin(), some.end());
        at += chunk;
    }
    // A few digits may come out as keys after the sequence is given up, but at most nine; the bulk
    // of it must vanish.
    EXPECT_LT(words.size(), 10u);
    // Only the last key is compared, since the ~ may still close the dropped sequence or be typed
    // by itself.
    EXPECT_EQ(KeyWords(DecodeAll(input, "~z", true)).back(), BiosKeyForCharacter('z'));
}

TEST(TerminalInputTest, InvalidUtf8NeverBecomesText)
{
    struct Utf8Case
    {
        const char* bytes;
        std::vector<std::uint16_t> words;
    };
    // Decoded carelessly these would give plausible values: C0 AF is 0x2F, a slash in two bytes;
    // ED A0 80 is U+D800; F4 90 80 80 is U+110000, one past the last code point. The x behind each
    // shows that decoding picks up again at the right byte.
    const Utf8Case cases[] = {
        {"\x80x", {BiosKeyForCharacter('x')}},               // stray continuation
        {"\xff\xfex", {BiosKeyForCharacter('x')}},           // never UTF-8
        {"\xc0\xafx", {BiosKeyForCharacter('x')}},           // overlong slash
        {"\xed\xa0\x80x", {BiosKeyForCharacter('x')}},       // a surrogate
        {"\xf4\x90\x80\x80x", {BiosKeyForCharacter('x')}},   // past U+10FFFF
        {"\xe2\x82\xacx", {BiosKeyForCharacter('x')}},       // the euro sign: valid, not in the code page
        {"\xe2\x98\xbax", {BiosKeyForCharacter('x')}},       // a control-range glyph is no key
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(KeysOf(c.bytes), c.words);
    }
    // A character split across reads waits for its last byte.
    TerminalInput input;
    // E2 95 94 is U+2554, a double-line corner, at 0xC9 in the code page. After two of its three
    // bytes the decoder must wait rather than drop them or read them as Meta keys.
    EXPECT_TRUE(DecodeAll(input, "\xe2\x95").needMore);
    EXPECT_EQ(KeyWords(DecodeAll(input, "\x94")), std::vector<std::uint16_t>{0x00C9});
}

// One report and the state expected after it. Column and row are page cells counted from 1;
// buttons is a bit sum of left 1, right 2 and middle 4, and not the button number in the report.
struct MouseStep
{
    const char* bytes;
    bool event;
    int column, row, buttons;
};

TEST(TerminalInputTest, MouseReportsTrackCellAndButtons)
{
    // xterm's recording: moves, a left click, a drag, right and middle clicks.
    constexpr MouseStep steps[] = {
        {"\x1b[<35;10;5M", true, 10, 5, 0},
        {"\x1b[<35;12;6M", true, 12, 6, 0},
        {"\x1b[<0;12;6M", true, 12, 6, 1},
        {"\x1b[<0;12;6m", true, 12, 6, 0},
        {"\x1b[<0;12;6M", true, 12, 6, 1},
        {"\x1b[<32;17;6M", true, 17, 6, 1},
        {"\x1b[<0;17;6m", true, 17, 6, 0},
        {"\x1b[<2;17;6M", true, 17, 6, 2},
        {"\x1b[<0;17;6M", true, 17, 6, 3},
        {"\x1b[<2;17;6m", true, 17, 6, 1},
        {"\x1b[<0;17;6m", true, 17, 6, 0},
        {"\x1b[<1;17;6M", true, 17, 6, 4},
        {"\x1b[<1;17;6m", true, 17, 6, 0},
        // Outside the page: clamped into it.
        {"\x1b[<35;200;90M", true, 80, 25, 0},
        {"\x1b[<35;0;0M", true, 1, 1, 0},
        // A move with nothing held clears a button whose release went missing.
        {"\x1b[<0;40;10M", true, 40, 10, 1},
        {"\x1b[<35;41;10M", true, 41, 10, 0},
        // The old report form: a left press and release at (33, 2).
        {"\x1b[M A\"", true, 33, 2, 1},
        {"\x1b[M#A\"", true, 33, 2, 0},
    };
    // One decoder runs through all steps, because a report names only the button that changed and
    // the rest must be remembered. Right down gives 2, left down as well gives 3, and right up
    // leaves 1. The order of the table rows therefore matters.
    TerminalInput input;
    for (const MouseStep& s : steps) {
        SCOPED_TRACE(s.bytes + 1);
        // In the newer form, code 0 is left, 1 middle and 2 right, with 32 added for motion, so 35
        // is motion with no button; M ends a press and m a release. The old form adds 32 to each
        // value: 'A' is 65 - 32 = column 33, the quote mark 34 - 32 = row 2, and '#' gives 3, a
        // release.
        const Decoded decoded = DecodeAll(input, s.bytes);
        if (!s.event) {
            EXPECT_TRUE(decoded.events.empty());
            continue;
        }
        ASSERT_EQ(decoded.events.size(), 1u);
        const HostEvent& e = decoded.events[0];
        EXPECT_EQ(e.kind, HostEventKind::mouse);
        EXPECT_EQ(e.column, s.column);
        EXPECT_EQ(e.row, s.row);
        EXPECT_EQ(e.buttons, s.buttons);
    }
}

TEST(TerminalInputTest, WheelNotchesOverThePageAreArrowKeysAndNoButton)
{
    struct WheelCase
    {
        const char* bytes;
        std::vector<std::uint16_t> words;
        const char* what;
    };
    // Wheel codes start at 64: 64 is up, 65 down, 66 and 67 sideways, and Shift adds 4, so 68 is
    // still up. In the old form the backquote is 96 - 32 = 64, and the two bytes behind it are
    // column 5, row 6. Row 30 lies below the 25 rows of the page, so that notch gives nothing.
    const WheelCase cases[] = {
        {"\x1b[<64;17;6M", {keyUp}, "notch up"},
        {"\x1b[<65;17;6M\x1b[<65;17;6M", {keyDown, keyDown}, "two notches down"},
        {"\x1b[<68;17;6M", {keyUp}, "with Shift"},
        {"\x1b[<64;17;6m", {}, "a release form, which no notch has"},
        {"\x1b[<66;17;6M\x1b[<67;17;6M", {}, "sideways"},
        {"\x1b[<65;1;30M", {}, "below the page"},
        {"\x1b[M`%&", {keyUp}, "the old report form"},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeysOf(c.bytes), c.words);
    }
    // Turned while the left button is held, the wheel leaves the button as it was.
    TerminalInput input;
    // Press, wheel notch and drag in one feeding give three events. The notch comes out as a key
    // between two mouse events, and the drag still reports the left button.
    const Decoded decoded = DecodeAll(input, "\x1b[<0;12;6M\x1b[<65;12;6M\x1b[<32;13;6M");
    ASSERT_EQ(decoded.events.size(), 3u);
    EXPECT_EQ(decoded.events[1].kind, HostEventKind::key);
    EXPECT_EQ(decoded.events[2].kind, HostEventKind::mouse);
    EXPECT_EQ(decoded.events[2].buttons, 1);
}

TEST(TerminalInputTest, ReportsLandOnThePageWhereverItStands)
{
    // left and top are the terminal cells before the page, so a page cell is the terminal cell
    // minus them. A top of -1 means that the first page row is cut off. wheelCounts says whether a
    // notch at that place gives a key.
    struct PlaceCase
    {
        int left, top, terminalColumn, terminalRow, column, row;
        bool wheelCounts;
    };
    // Centred, the page starts (120 - 80) / 2 = 20 columns and (40 - 25) / 2 = 7 rows in. Terminal
    // cell (100, 32) is then page cell (80, 25), the last one, while (110, 39) would be (90, 32)
    // and is clamped to the same cell.
    constexpr PlaceCase cases[] = {
        {0, -1, 10, 5, 10, 6, true},                                   // 24 rows: terminal row 1 is page row 2
        {0, -1, 10, 24, 10, 25, true},   {20, 7, 21, 8, 1, 1, true},   // centred in 120 x 40
        {20, 7, 100, 32, 80, 25, true},  {20, 7, 5, 3, 1, 1, false},   // in the margin: clamped, and no wheel there
        {20, 7, 110, 39, 80, 25, false},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.terminalColumn << "," << c.terminalRow);
        TerminalInput input;
        // The place is set before any bytes are fed, because reports are turned into page cells as
        // they are decoded.
        input.pageLeft = c.left;
        input.pageTop = c.top;
        const std::string at = std::to_string(c.terminalColumn) + ";" + std::to_string(c.terminalRow);
        // A press and a wheel notch are sent for the same cell. The press gives an event even in
        // the margin, with its position clamped; the notch gives one only over the page itself.
        const Decoded decoded = DecodeAll(input, "\x1b[<0;" + at + "M\x1b[<65;" + at + "M");
        ASSERT_FALSE(decoded.events.empty());
        EXPECT_EQ(decoded.events[0].column, c.column);
        EXPECT_EQ(decoded.events[0].row, c.row);
        EXPECT_EQ(decoded.events.size(), c.wheelCounts ? 2u : 1u);
    }
}

TEST(TerminalInputTest, WhenThePageMovesTheMouseIsOverTheCellNowUnderIt)
{
    TerminalInput input;
    HostEvent event;
    EXPECT_FALSE(FollowPageMove(input, event)) << "no report yet: nobody knows where the mouse is";

    // The events themselves are not needed; this call is made so that the decoder remembers the
    // mouse's terminal cell and the held button.
    DecodeAll(input, "\x1b[<0;30;15M");   // left held at terminal (30, 15), page (30, 15)
    struct MoveCase
    {
        int left, top;
        bool moves;
        int column, row;
    };
    // The terminal cell stays (30, 15) throughout: minus (10, 2) it is (20, 13), minus (0, -1) it
    // is (30, 16), and minus (40, 20) it is (-10, -5), clamped to (1, 1). The steps share one
    // decoder, so the second reports no move because the cell has not changed since the first.
    constexpr MoveCase cases[] = {
        {10, 2, true, 20, 13},    // grown to 100 x 30
        {10, 2, false, 20, 13},   // measured again, same place
        {0, -1, true, 30, 16},    // down to 80 x 24
        {40, 20, true, 1, 1},     // the mouse now left of and above the page: clamped
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
        input.pageLeft = c.left;
        input.pageTop = c.top;
        ASSERT_EQ(FollowPageMove(input, event), c.moves);
        // The remembered position must be right after every step, while the event is looked at
        // only when a move was reported.
        EXPECT_EQ(input.mouseColumn, c.column);
        EXPECT_EQ(input.mouseRow, c.row);
        if (c.moves) {
            EXPECT_EQ(event.kind, HostEventKind::mouse);
            EXPECT_EQ(event.column, c.column);
            EXPECT_EQ(event.row, c.row);
            EXPECT_EQ(event.buttons, 1) << "the button is still held";
        }
    }
}

TEST(TerminalInputTest, TerminalAnswersAreNeverTyped)
{
    struct AnswerCase
    {
        const char* bytes;
        const char* what;
    };
    constexpr AnswerCase cases[] = {
        {"\x1bP1+r736574726762\x1b\\x", "DCS ended by ST"},
        {"\x1b]11;rgb:0000/0000/0000\x07x", "OSC ended by BEL"},
        {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\x", "OSC ended by ST"},
        {"\x1b_Gi=1;OK\x1b\\x", "APC"},
        {"\x1b[?62;22c\x1b[>1;10;0cx", "device attributes"},
        {"\x1b[?1ux", "keyboard protocol flags"},
        {"\x1b]2;title\x1b[Bx", "an OSC cut short by a new sequence"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint16_t> expected = {BiosKeyForCharacter('x')};
        // The expectation hangs on the wording of the description: the row with "cut short" in it
        // must also give Down, because the ESC that breaks off the string begins an arrow key.
        // Rewording that row changes what is expected.
        if (std::string_view(c.what).find("cut short") != std::string_view::npos)
            expected.insert(expected.begin(), keyDown);
        EXPECT_EQ(KeysOf(c.bytes), expected);
    }
    // An answer split across reads waits for its end, then is gone whole.
    TerminalInput input;
    EXPECT_TRUE(DecodeAll(input, "\x1b]11;rgb:00").needMore);
    // The second part looks like plain text by itself; it is swallowed only because the decoder
    // remembers that it is inside an answer.
    EXPECT_EQ(KeyWords(DecodeAll(input, "00/0000/0000\x1b\\z")), std::vector<std::uint16_t>{BiosKeyForCharacter('z')});
    // Alone, the same first bytes are Alt and the key.
    EXPECT_EQ(KeysOf("\x1bP"), std::vector<std::uint16_t>{AltKey('P')});
}

TEST(TerminalInputTest, KeyboardProtocolCountsOnlyWhenItAnswersBeforeTheAttributes)
{
    struct OrderCase
    {
        const char* bytes;
        bool speaks;
    };
    // The flags answer ends in u and the attributes answer in c. Once the attributes have come the
    // question is settled, so flags arriving after them no longer count. Flags that come first
    // count at once, without waiting for the attributes.
    constexpr OrderCase cases[] = {
        {"\x1b[?0u\x1b[?62;22c", true},
        {"\x1b[?62;22c", false},
        {"\x1b[?62;22c\x1b[?0u", false},
        {"\x1b[?0u", true},   // the attributes still on the way
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.bytes + 1);
        TerminalInput input;
        // Whatever their order, neither answer may come out as an event; only the decoder's own
        // fields show that they were seen.
        EXPECT_TRUE(DecodeAll(input, c.bytes).events.empty());
        EXPECT_EQ(input.keyboardAnswered, c.speaks);
    }
}

// Device attributes as real terminals answer them, each alone and behind the
// keyboard protocol's flags, whole and a byte at a time: taken as the answer,
// never typed, and the key behind them still comes.
TEST(TerminalInputTest, EveryRealTerminalsAttributesAnswerIsTheAnswer)
{
    for (const RealAttributesAnswer& answer : realAttributesAnswers) {
        for (const bool protocol : {false, true}) {
            SCOPED_TRACE(testing::Message() << answer.terminal << (protocol ? " with the protocol" : ""));
            const std::string bytes = std::string(protocol ? keyboardProtocolFlagsAnswer : "") + answer.bytes;
            // Feeding byte by byte leaves the decoder in every possible half-read state, and the
            // outcome must be the same as for a single read.
            for (const bool byteByByte : {false, true}) {
                TerminalInput input;
                std::vector<std::uint16_t> keys;
                const std::string fed = bytes + "x";
                // The step is one byte or the whole text, so the loop runs once for each byte or
                // just once.
                for (std::size_t at = 0; at < fed.size(); at += byteByByte ? 1 : fed.size()) {
                    const Decoded decoded =
                        DecodeAll(input, std::string_view(fed).substr(at, byteByByte ? 1 : fed.size()));
                    for (const std::uint16_t word : KeyWords(decoded))
                        keys.push_back(word);
                }
                EXPECT_TRUE(input.attributesAnswered);
                EXPECT_EQ(input.keyboardAnswered, protocol);
                EXPECT_EQ(keys, std::vector<std::uint16_t>{BiosKeyForCharacter('x')});
            }
            // Found the same among raw bytes, whole, and only once complete.
            const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
            // From here the scanner is tried on the same bytes directly, without a decoder.
            const int count = static_cast<int>(bytes.size());
            int at = 0;
            int length = 0;
            if (protocol) {
                // The scanner reports one answer at a time with its length. The flags take five
                // bytes, and the attributes are then looked for right behind them.
                ASSERT_EQ(ScanTerminalAnswer(raw, count, length), AnswerScan::keyboardFlags);
                EXPECT_EQ(length, 5);
                at = length;
            }
            // Every cut from the first byte to all but the last must be called partial, since only
            // the final letter tells that the answer is complete.
            for (int cut = at + 1; cut < count; ++cut)
                EXPECT_EQ(ScanTerminalAnswer(raw + at, cut - at, length), AnswerScan::partial) << cut;
            ASSERT_EQ(ScanTerminalAnswer(raw + at, count - at, length), AnswerScan::attributes);
            EXPECT_EQ(length, count - at);
        }
    }
}

TEST(TerminalInputTest, KeysAmongRawBytesAreNoAnswer)
{
    struct ScanCase
    {
        const char* bytes;
        AnswerScan scan;
    };
    // A beginning that may still become an answer is partial, even a bare ESC. A sequence is
    // refused as soon as it cannot be one: a wrong final letter such as R, a > where the flags
    // answer has a ?, or a colon between the numbers.
    constexpr ScanCase cases[] = {
        {"x", AnswerScan::notAnswer},          {"\x1b", AnswerScan::partial},
        {"\x1b[", AnswerScan::partial},        {"\x1b[A", AnswerScan::notAnswer},
        {"\x1bOP", AnswerScan::notAnswer},     {"\x1b[?62", AnswerScan::partial},
        {"\x1b[?1;2R", AnswerScan::notAnswer}, {"\x1b[>1u", AnswerScan::notAnswer},
        {"\x1b[?6:2c", AnswerScan::notAnswer},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.bytes + 1);
        int length = 0;
        EXPECT_EQ(ScanTerminalAnswer(reinterpret_cast<const std::uint8_t*>(c.bytes),
                                     static_cast<int>(std::string_view(c.bytes).size()), length),
                  c.scan);
        // A refusal covers a single byte, so that scanning can go on at the very next one and no
        // answer starting there is skipped.
        if (c.scan == AnswerScan::notAnswer) {
            EXPECT_EQ(length, 1);
        }
    }
}

TEST(TerminalInputTest, KeyboardProtocolFormsAreTheSameBiosKeys)
{
    struct FormCase
    {
        const char* bytes;
        std::uint16_t word;
        std::uint16_t shiftFlags;
        const char* what;
    };
    // The number before u is the key's code, such as 97 for a, and the second number is 1 plus the
    // modifier bits, where Caps Lock adds 64 and Num Lock 128. So 65 is Caps Lock alone and leaves
    // a plain a, while 133 is 1 + 128 + 4 and is still Ctrl+a.
    const FormCase cases[] = {
        {"\x1b[27u", keyEscape, 0, "Escape"},
        {"\x1b[27;2u", keyEscape, 0, "Shift+Escape"},
        {"\x1b[13u", keyEnter, 0, "Enter"},
        {"\x1b[13;3u", 0x1C00, 8, "Alt+Enter"},
        {"\x1b[9u", keyTab, 0, "Tab"},
        {"\x1b[9;2u", keyShiftTab, 2, "Shift+Tab"},
        {"\x1b[127u", keyBackspace, 0, "Backspace"},
        {"\x1b[127;3u", 0x0E00, 8, "Alt+Backspace"},
        {"\x1b[97;5u", keyCtrlA, 4, "Ctrl+a"},
        {"\x1b[122;6u", CtrlKey('Z'), 4, "Ctrl+Shift+z"},
        {"\x1b[97;3u", keyAltA, 8, "Alt+a"},
        {"\x1b[120;4u", keyAltX, 8, "Alt+Shift+x"},
        {"\x1b[49;3u", AltDigitKey(1), 8, "Alt+1"},
        {"\x1b[32;5u", 0x0300, 4, "Ctrl+Space"},
        {"\x1b[97;65u", BiosKeyForCharacter('a'), 0, "a with Caps Lock noted"},
        {"\x1b[97;133u", keyCtrlA, 4, "Ctrl+a with Num Lock noted"},
        {"\x1b[233u", 0x0082, 0, "e acute"},
        {"\x1b[57399u", BiosKeyForCharacter('0'), 0, "keypad 0"},
        {"\x1b[57413u", BiosKeyForCharacter('+'), 0, "keypad +"},
        {"\x1b[57414u", keyEnter, 0, "keypad Enter"},
        {"\x1b[57419u", keyUp, 0, "keypad Up"},
        {"\x1b[57426u", keyDelete, 0, "keypad Delete"},
        {"\x1b[P", keyF1, 0, "F1"},
        {"\x1b[13~", keyF3, 0, "F3"},
        {"\x1b[1;5S", CtrlFunctionKey(4), 4, "Ctrl+F4"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalInput input;
        // The escape wait is not declared over here, because each form is complete by itself.
        // Escape, sent as 27u, is therefore known at once, unlike a bare ESC.
        const Decoded decoded = DecodeAll(input, c.bytes);
        EXPECT_FALSE(decoded.needMore);
        ASSERT_EQ(decoded.events.size(), 1u);
        EXPECT_EQ(decoded.events[0].keyWord, c.word) << std::hex << decoded.events[0].keyWord;
        // The flags do not simply repeat the modifiers sent: Shift+Escape gives 0 and Ctrl+Shift+z
        // gives only the Ctrl flag, while Shift+Tab keeps its 2.
        EXPECT_EQ(decoded.events[0].shiftFlags, c.shiftFlags);
    }
    // What a PC keyboard has no key for is dropped whole.
    EXPECT_EQ(KeysOf("\x1b[57376u\x1b[8364u\x1b[97;5;1ux"), std::vector<std::uint16_t>{BiosKeyForCharacter('x')});
}

TEST(TerminalInputTest, FloodIsKeptInOrderUpToTheRoomGiven)
{
    // The decoder never drops a key for lack of room: the caller feeds only
    // what fits and the rest waits in the terminal.
    std::string flood;
    // Every seventh key is a three-byte Up among single letters, so chunks can end in the middle
    // of a sequence. Key 7, for instance, is Up in place of h.
    for (int i = 0; i < 3000; ++i)
        flood += i % 7 == 0 ? "\x1b[A" : std::string(1, static_cast<char>('a' + i % 26));
    TerminalInput input;
    std::vector<std::uint16_t> words;
    std::size_t at = 0;
    // The loop goes on after the last byte is fed until the decoder has no bytes left, or the
    // final keys would not be counted.
    while (at < flood.size() || input.count > 0) {
        // The chunk is 0 when the decoder is full or the text is used up. Feeding nothing does no
        // harm then, since the keys taken below make room again.
        const std::size_t chunk =
            std::min<std::size_t>(static_cast<std::size_t>(TerminalInputRoom(input)), flood.size() - at);
        FeedTerminalInput(input, reinterpret_cast<const std::uint8_t*>(flood.data() + at), static_cast<int>(chunk));
        at += chunk;
        // The wait counts as over only once everything is fed. Declared over earlier, it would
        // turn an Up cut off behind its ESC into Escape and typed text.
        HostEvent event;
        // Take a few at a time, as the machine does between reads.
        for (int i = 0; i < 5 && NextTerminalEvent(input, at == flood.size(), event) == TerminalDecode::event; ++i)
            words.push_back(event.keyWord);
    }
    // The count must hold before the words are compared by index, and it shows by itself that no
    // key was lost or invented.
    ASSERT_EQ(words.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        const std::uint16_t expected =
            i % 7 == 0 ? keyUp : BiosKeyForCharacter(static_cast<std::uint8_t>('a' + i % 26));
        ASSERT_EQ(words[static_cast<std::size_t>(i)], expected) << i;
    }
}

}   // namespace
