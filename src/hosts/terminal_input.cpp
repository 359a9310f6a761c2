#include "hosts/terminal_input.h"

#include <cassert>
#include <cstring>

#include "hosts/terminal_keys.h"
#include "machine/bios_keys.h"
#include "machine/cp437.h"
#include "machine/machine.h"

// ---- Decoding one step ----

enum class StepKind : std::uint8_t
{
    emit,
    drop,
    incomplete
};

struct Step
{
    StepKind kind = StepKind::drop;
    int length = 0;
    HostEvent event;
};

static Step Emit(int length, const HostEvent& event)
{
    Step step;
    step.kind = StepKind::emit;
    step.length = length;
    step.event = event;
    return step;
}

static Step Drop(int length)
{
    Step step;
    step.length = length;
    return step;
}

static Step Incomplete()
{
    Step step;
    step.kind = StepKind::incomplete;
    return step;
}

// A byte that cannot be UTF-8 here: 8-bit Meta (the terminal sets bit 7 for Alt)
// when it is a letter with bit 7 set, else nothing.
static Step MetaOrDrop(std::uint8_t b)
{
    const auto c = static_cast<std::uint8_t>(b & 0x7F);
    if (b >= 0xC0 && IsLetter(c))
        return Emit(1, AltKeyEvent(c));
    return Drop(1);
}

static Step DecodeUtf8(const std::uint8_t* p, int n)
{
    const std::uint8_t b = p[0];
    int need;
    std::uint32_t code;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        code = b & 0x07;
    } else {
        return MetaOrDrop(b);
    }
    for (int i = 1; i < need; ++i) {
        if (i >= n)
            return Incomplete();
        const std::uint8_t c = p[i];
        // The second byte's range rules out overlong forms, surrogates and
        // anything past U+10FFFF.
        std::uint8_t low = 0x80, high = 0xBF;
        if (i == 1) {
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        }
        if (c < low || c > high) {
            // Broken UTF-8 is dropped with its continuation bytes; a lead byte
            // followed by something else may be 8-bit Meta.
            if (c < 0x80 || c > 0xBF)
                return MetaOrDrop(b);
            int end = i;
            while (end < n && end < need && p[end] >= 0x80 && p[end] <= 0xBF)
                ++end;
            return Drop(end);
        }
        code = code << 6 | (c & 0x3F);
    }
    std::uint8_t byte = 0;
    if (!UnicodeToCp437(static_cast<char32_t>(code), byte))
        return Drop(need);
    // A character beyond ASCII has no key of its own: it comes with scan code 0,
    // as typed with Alt and the number pad.
    return Emit(need, KeyWordEvent(BiosKeyForCharacter(byte)));
}

// Parameters of a control sequence: decimal numbers split by ';', -1 where
// one is left out. False for anything else (':' forms, stray leaders).
struct Parameters
{
    int values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int count = 0;
};

static bool ParseParameters(const std::uint8_t* p, int length, Parameters& parameters)
{
    parameters = Parameters{};
    if (length == 0)
        return true;
    parameters.count = 1;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t c = p[i];
        if (c == ';') {
            if (parameters.count == 8)
                return false;
            ++parameters.count;
        } else if (c >= '0' && c <= '9') {
            int& value = parameters.values[parameters.count - 1];
            if (value > 9999)
                return false;
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// The parameters of an answer: numbers split by ';', any count, any size.
static bool AnswerParameters(const std::uint8_t* p, int length)
{
    for (int i = 0; i < length; ++i)
        if (p[i] != ';' && (p[i] < '0' || p[i] > '9'))
            return false;
    return true;
}

static int Value(const Parameters& parameters, int index, int fallback)
{
    return index < parameters.count && parameters.values[index] >= 0 ? parameters.values[index] : fallback;
}

static std::int16_t Clamp(int value, int high)
{
    return static_cast<std::int16_t>(value < 1 ? 1 : value > high ? high : value);
}

// Terminal button numbers 0 left, 1 middle, 2 right as host button bits.
static std::uint8_t ButtonBit(int button)
{
    return button == 0 ? 1 : button == 1 ? 4 : 2;
}

static Step MouseReport(TerminalInput& input, int length, int code, int column, int row, bool released)
{
    input.terminalColumn = column;
    input.terminalRow = row;
    column -= input.pageLeft;
    row -= input.pageTop;
    if ((code & (64 | 128)) == 64) {
        // A wheel notch over the page moves as the arrow keys do; it is no
        // button, so nothing is pressed or dragged by it. Sideways notches and
        // the notches beside the page do nothing.
        const bool overPage = column >= 1 && column <= pageColumns && row >= 1 && row <= pageRows;
        if (released || !overPage || (code & 2) != 0)
            return Drop(length);
        return Emit(length, NamedKeyEvent((code & 1) == 0 ? NamedKey::up : NamedKey::down, 0));
    }
    // The extra buttons have no place on a PC mouse.
    if ((code & 128) != 0)
        return Drop(length);
    const int button = code & 3;
    if (released) {
        input.mouseButtons = static_cast<std::uint8_t>(input.mouseButtons & ~ButtonBit(button));
    } else if (button == 3) {
        // A move with nothing held: a release we never saw (outside the
        // window, say) must not leave a button stuck down.
        input.mouseButtons = 0;
    } else {
        // A drag names the held button, a press the new one: either way it is down.
        input.mouseButtons = static_cast<std::uint8_t>(input.mouseButtons | ButtonBit(button));
    }
    input.mouseColumn = Clamp(column, pageColumns);
    input.mouseRow = Clamp(row, pageRows);
    HostEvent event;
    event.kind = HostEventKind::mouse;
    event.column = input.mouseColumn;
    event.row = input.mouseRow;
    event.buttons = input.mouseButtons;
    return Emit(length, event);
}

// Scans parameter and intermediate bytes up to the final byte from p[start].
// True with the final's index; false with the step for a sequence not complete
// yet (wait for more) or broken (drop it up to the byte that broke it).
static bool FindFinal(const std::uint8_t* p, int n, int start, int& finalAt, Step& otherwise)
{
    int i = start;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F)
        ++i;
    while (i < n && p[i] >= 0x20 && p[i] <= 0x2F)
        ++i;
    if (i == n) {
        otherwise = Incomplete();
        return false;
    }
    if (p[i] < 0x40 || p[i] > 0x7E) {
        otherwise = Drop(i);
        return false;
    }
    finalAt = i;
    return true;
}

// CSI code ; modifiers u: the key it names, when it names one.
static Step ProtocolKey(const Parameters& parameters, int length)
{
    if (parameters.count < 1 || parameters.count > 2 || parameters.values[0] < 0)
        return Drop(length);
    HostEvent event;
    if (!ProtocolKeyEvent(parameters.values[0], Value(parameters, 1, 1), event))
        return Drop(length);
    return Emit(length, event);
}

static Step DecodeCsi(TerminalInput& input, const std::uint8_t* p, int n)
{
    if (n < 3)
        return Incomplete();
    if (p[2] == '[') {
        // The Linux console's F1-F5: ESC [ [ A..E.
        if (n < 4)
            return Incomplete();
        if (p[3] >= 'A' && p[3] <= 'E')
            return Emit(4, NamedKeyEvent(static_cast<NamedKey>(p[3] - 'A'), 0));
        return p[3] >= 0x40 && p[3] <= 0x7E ? Drop(4) : Drop(3);
    }
    if (p[2] == 'M') {
        // The old mouse report for terminals without SGR reports: three bytes, each 32 up.
        if (n < 6)
            return Incomplete();
        // Button 3 is the release, which does not say of which button.
        const int code = p[3] - 32;
        return MouseReport(input, 6, code, p[4] - 32, p[5] - 32, false);
    }
    int finalAt = 0;
    if (Step otherwise; !FindFinal(p, n, 2, finalAt, otherwise))
        return otherwise;
    const int length = finalAt + 1;
    const std::uint8_t final = p[finalAt];
    if (final == 'c' && (p[2] == '?' || p[2] == '>') && AnswerParameters(p + 3, finalAt - 3)) {
        // Device attributes, with as many parameters as the terminal has
        // features to name (xterm sends twelve).
        input.attributesAnswered = true;
        return Drop(length);
    }
    std::uint8_t leader = 0;
    int parametersFrom = 2;
    if (p[2] >= 0x3C && p[2] <= 0x3F) {
        leader = p[2];
        parametersFrom = 3;
    }
    int parametersEnd = parametersFrom;
    while (parametersEnd < finalAt && p[parametersEnd] >= 0x30 && p[parametersEnd] <= 0x3F)
        ++parametersEnd;
    Parameters parameters;
    if (parametersEnd != finalAt || !ParseParameters(p + parametersFrom, parametersEnd - parametersFrom, parameters))
        return Drop(length);

    if (leader == '<') {
        if ((final != 'M' && final != 'm') || parameters.count != 3 || parameters.values[0] < 0 ||
            parameters.values[1] < 0 || parameters.values[2] < 0)
            return Drop(length);
        return MouseReport(input, length, parameters.values[0], parameters.values[1], parameters.values[2],
                           final == 'm');
    }
    if (leader == '?' && final == 'u') {
        // The keyboard protocol's flags: the terminal speaks it if this comes
        // before its answer to the device attributes request sent behind it.
        if (!input.attributesAnswered)
            input.keyboardAnswered = true;
        return Drop(length);
    }
    if (leader != 0)
        return Drop(length);
    if (final == 'u')
        return ProtocolKey(parameters, length);

    int modifiers = 0;
    NamedKey key;
    if (final == '~') {
        bool shifted = false;
        if (parameters.count > 2 || !NamedKeyForTilde(Value(parameters, 0, 0), key, shifted) ||
            !KeyModifiers(Value(parameters, 1, 1), modifiers))
            return Drop(length);
        return Emit(length, NamedKeyEvent(key, modifiers | (shifted ? 1 : 0)));
    }
    if (final == 'Z' && parameters.count == 0)
        return Emit(length, KeyWordEvent(keyShiftTab, shiftFlag));
    if (NamedKeyForLetter(final, key)) {
        if (parameters.count > 2 || Value(parameters, 0, 1) != 1 || !KeyModifiers(Value(parameters, 1, 1), modifiers))
            return Drop(length);
        return Emit(length, NamedKeyEvent(key, modifiers));
    }
    return Drop(length);
}

static Step DecodeSs3(const std::uint8_t* p, int n)
{
    int finalAt = 0;
    if (Step otherwise; !FindFinal(p, n, 2, finalAt, otherwise))
        return otherwise;
    const int length = finalAt + 1;
    Parameters parameters;
    if (!ParseParameters(p + 2, finalAt - 2, parameters) || parameters.count > 2)
        return Drop(length);
    const std::uint8_t final = p[finalAt];
    if (final == 'M' && parameters.count == 0)
        return Emit(length, KeyWordEvent(keyEnter));   // Enter on the number pad
    if (final >= 'j' && final <= 'y' && parameters.count == 0) {
        // The number pad in application mode, which a program before us may
        // have left on: its keys are still the characters printed on them.
        constexpr char padKeys[] = "*+,-./0123456789";
        return Emit(length, KeyWordEvent(BiosKeyForCharacter(static_cast<std::uint8_t>(padKeys[final - 'j']))));
    }
    // Older forms put the modifier alone (ESC O 2 P), newer ones second (ESC O 1;2 P).
    int modifiers = 0;
    const int modifier = parameters.count == 2 ? Value(parameters, 1, 1) : Value(parameters, 0, 1);
    NamedKey key;
    if (!NamedKeyForLetter(final, key) || !KeyModifiers(modifier, modifiers))
        return Drop(length);
    return Emit(length, NamedKeyEvent(key, modifiers));
}

// ESC P (DCS), ESC ] (OSC), ESC _ (APC) and ESC ^ (PM) begin strings that
// only a terminal sends, as answers; none is a key.
static bool BeginsString(std::uint8_t c)
{
    return c == 'P' || c == ']' || c == '_' || c == '^';
}

// A string runs to ST (ESC \) or BEL; an ESC followed by anything else ends it
// unfinished, and that ESC starts what comes next.
static Step DecodeString(const std::uint8_t* p, int n)
{
    for (int i = 2; i < n; ++i) {
        if (p[i] == 0x07)
            return Drop(i + 1);
        if (p[i] == 0x1B) {
            if (i + 1 == n)
                return Incomplete();
            return p[i + 1] == '\\' ? Drop(i + 2) : Drop(i);
        }
    }
    return Incomplete();
}

static Step DecodeEscape(TerminalInput& input, const std::uint8_t* p, int n)
{
    if (n < 2)
        return Incomplete();
    const std::uint8_t c = p[1];
    if (c == '[')
        return DecodeCsi(input, p, n);
    if (BeginsString(c))
        return DecodeString(p, n);
    if (c == 'O')
        return DecodeSs3(p, n);
    if (c == 0x1B)
        return Emit(1, ControlKey(0x1B));   // the second ESC may start a sequence of its own
    if (c >= 0x20 && c <= 0x7E)
        return Emit(2, AltKeyEvent(c));
    if (c == 0x7F || c == 0x08)
        return Emit(2, KeyWordEvent(0x0E00, altFlag));
    if (c == 0x0D)
        return Emit(2, KeyWordEvent(0x1C00, altFlag));
    if (c == 0x09)
        return Emit(2, KeyWordEvent(0xA500, altFlag));
    // Alt with anything else: the key itself, without the Alt.
    return Drop(1);
}

static Step Decode(TerminalInput& input, const std::uint8_t* p, int n)
{
    const std::uint8_t b = p[0];
    if (b == 0x1B)
        return DecodeEscape(input, p, n);
    if (b < 0x20 || b == 0x7F)
        return Emit(1, ControlKey(b));
    if (b < 0x80)
        return Emit(1, KeyWordEvent(BiosKeyForCharacter(b)));
    return DecodeUtf8(p, n);
}

// ---- The queue of bytes ----

int TerminalInputRoom(const TerminalInput& input)
{
    return terminalInputCapacity - input.count;
}

void FeedTerminalInput(TerminalInput& input, const std::uint8_t* bytes, int count)
{
    assert(count >= 0 && count <= TerminalInputRoom(input) && "fed more than there is room for");
    std::memcpy(input.pending + input.count, bytes, static_cast<std::size_t>(count));
    input.count += count;
}

static void Consume(TerminalInput& input, int length)
{
    std::memmove(input.pending, input.pending + length, static_cast<std::size_t>(input.count - length));
    input.count -= length;
}

TerminalDecode NextTerminalEvent(TerminalInput& input, bool waitedOut, HostEvent& event)
{
    while (input.count > 0) {
        Step step = Decode(input, input.pending, input.count);
        if (step.kind == StepKind::incomplete) {
            // A sequence that fills the whole buffer is no key any terminal sends.
            if (!waitedOut && input.count < terminalInputCapacity)
                return TerminalDecode::needMore;
            // Nothing more is coming: what we hold is all there is of it.
            if (input.count == 1 && input.pending[0] == 0x1B)
                step = Emit(1, ControlKey(0x1B));
            else if (input.count == 2 && input.pending[0] == 0x1B && BeginsString(input.pending[1]))
                step = Emit(2, AltKeyEvent(input.pending[1]));   // Alt with P ] _ ^ alone
            else if (input.count == 1)
                step = MetaOrDrop(input.pending[0]);
            else
                step = Drop(input.count);
        }
        assert(step.length >= 1 && step.length <= input.count && "a step must consume what it decoded");
        Consume(input, step.length);
        if (step.kind == StepKind::emit) {
            event = step.event;
            return TerminalDecode::event;
        }
    }
    return TerminalDecode::empty;
}

AnswerScan ScanTerminalAnswer(const std::uint8_t* bytes, int count, int& length)
{
    // No answer runs longer; anything that does is no answer.
    constexpr int longestAnswer = 256;
    length = 1;
    const std::uint8_t leads[] = {0x1B, '['};
    for (int i = 0; i < 2; ++i) {
        if (i == count)
            return AnswerScan::partial;
        if (bytes[i] != leads[i])
            return AnswerScan::notAnswer;
    }
    if (count == 2)
        return AnswerScan::partial;
    const std::uint8_t leader = bytes[2];
    if (leader != '?' && leader != '>')
        return AnswerScan::notAnswer;
    for (int i = 3; i < count && i < longestAnswer; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == ';' || (c >= '0' && c <= '9'))
            continue;
        if (c == 'c' || (c == 'u' && leader == '?')) {
            length = i + 1;
            return c == 'c' ? AnswerScan::attributes : AnswerScan::keyboardFlags;
        }
        return AnswerScan::notAnswer;
    }
    return count < longestAnswer ? AnswerScan::partial : AnswerScan::notAnswer;
}

bool FollowPageMove(TerminalInput& input, HostEvent& event)
{
    if (input.terminalColumn == 0)
        return false;
    const std::int16_t column = Clamp(input.terminalColumn - input.pageLeft, pageColumns);
    const std::int16_t row = Clamp(input.terminalRow - input.pageTop, pageRows);
    if (column == input.mouseColumn && row == input.mouseRow)
        return false;
    input.mouseColumn = column;
    input.mouseRow = row;
    event = HostEvent();
    event.kind = HostEventKind::mouse;
    event.column = column;
    event.row = row;
    event.buttons = input.mouseButtons;
    return true;
}
