#include "input/input_field.h"

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/standard_output.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "machine/machine.h"
#include "machine/text.h"

// ---- Cursor shapes ----

void SetCursorShape(std::uint16_t shape)
{
    Registers r;
    r.ax = 0x0100;
    r.cx = shape;
    Interrupt(0x10, r);
}

void HideCursor()
{
    SetCursorShape(hiddenCursorShape);
}

void NormalCursor()
{
    SetCursorShape(normalCursorShape);
}

void InsertCursor()
{
    SetCursorShape(insertCursorShape);
}

// ---- The field ----

struct FieldView
{
    int position = 1;   // 1..length + 1
    int first = 1;      // first character shown
    int span = 0;       // smaller of limit and width; span + 1 cells show
};

// Keeps first <= position <= first + span, one character per step.
static bool AdjustViewStep(FieldView& view)
{
    bool moved = false;
    if (view.position < view.first) {
        --view.first;
        moved = true;
    }
    if (view.first + view.span < view.position) {
        ++view.first;
        moved = true;
    }
    return moved;
}

static void AdjustViewUntilStable(FieldView& view)
{
    while (AdjustViewStep(view)) {
    }
}

// Keys that came together (a paste) and do not fit are refused with one tone,
// not one each: at 100 ms a tone, a long paste would hold the field for minutes.
// A refused key that was already waiting when the one before it was refused
// came with it; one typed later, during the tone or after it, rings again.
static void RefusalTone(bool& quietRefusal)
{
    const bool cameTogether = quietRefusal;
    quietRefusal = KeyAvailable();
    if (cameTogether)
        return;
    ToneOn(200);
    DelayMs(100);
    ToneOff();
}

static int SmallerOf(int a, int b)
{
    return a < b ? a : b;
}

void InputField(Text& text, int limit, int width, bool& cancelled)
{
    // A Text cannot hold more, and a longer limit would drop the last character
    // silently instead of refusing the key.
    if (limit > Text::capacity)
        limit = Text::capacity;
    const int startColumn = CursorX();
    const int startRow = CursorY();
    Text buffer = text;
    FieldView view;
    view.position = buffer.Length() + 1;
    bool insert = true;
    cancelled = false;
    Text key;
    bool quietRefusal = false;   // the keys waiting came with the last refused one

    view.span = SmallerOf(limit, width);
    AdjustViewUntilStable(view);

    while (!IsKey(key, keyEnter) && !cancelled) {
        AdjustViewStep(view);
        view.span = SmallerOf(limit, width);
        MoveCursor(startColumn, startRow);
        Write(CharRange(buffer, view.first, view.first + view.span));
        MoveCursor(startColumn + view.position - view.first, startRow);
        if (insert)
            InsertCursor();
        else
            NormalCursor();

        // The click that opened the field must not cancel it.
        while (LeftButtonDown()) {
        }
        key = Text();
        for (;;) {
            key = PollKeyText();
            if (LeftButtonDown())
                key = KeyTextOf(keyEscape);
            if (!key.IsEmpty())
                break;
            quietRefusal = false;
        }

        if (key.Length() == 2 && key.At(1) == 0) {
            switch (key.At(2)) {
            case KeyScanCode(keyInsert): insert = !insert; break;
            case KeyScanCode(keyHome):
                view.position = 1;
                AdjustViewUntilStable(view);
                break;
            case KeyScanCode(keyEnd):
                view.position = buffer.Length() + 1;
                AdjustViewUntilStable(view);
                break;
            case KeyScanCode(keyLeft):
                if (view.position > 1)
                    --view.position;
                break;
            case KeyScanCode(keyRight):
                if (view.position < buffer.Length() + 1)
                    ++view.position;
                break;
            case KeyScanCode(keyDelete):
                if (view.position == buffer.Length() + 1)
                    RefusalTone(quietRefusal);
                else
                    buffer.Delete(view.position);
                break;
            default: break;
            }
        }
        if (key.Length() == 1 && key.At(1) >= 32 && key.At(1) <= 126) {
            // The length test comes first, so overwriting in a full text is refused too.
            if (buffer.Length() >= limit) {
                RefusalTone(quietRefusal);
            } else {
                if (!insert)
                    buffer.Delete(view.position);
                buffer.Insert(view.position, static_cast<char>(key.At(1)));
                ++view.position;
            }
        }
        if (IsKey(key, keyBackspace)) {
            if (view.position == 1) {
                RefusalTone(quietRefusal);
            } else {
                --view.position;
                buffer.Delete(view.position);
            }
        } else if (IsKey(key, keyEscape)) {
            cancelled = true;
        }
    }

    NormalCursor();
    if (!cancelled)
        text = buffer;
}
