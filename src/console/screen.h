// The text screen side of the console layer: video state read from the BIOS, the
// current window, cursor and attribute, clearing and line scrolling, and the console
// device that standard output is bound to. It also starts and stops the whole layer.
// Public operations take 1-based positions; the state holds 0-based absolute cells.
#pragma once

#include "console/console_state.h"

struct Text;

// ---- Start and end ----

// Starts the layer: key queue, keyboard hook, its shut-down at the head of the exit
// chain, standard output bound to ConsoleDevice, video detection with a mouse reset.
// The shut-down runs from the exit chain (ProgramExit), never directly.
void StartConsoleLayer();

// ---- Video state ----

void DetectVideoState();
// Video BIOS mode set with the low byte, then DetectVideoState.
void SetVideoMode(int mode);

// ---- Window and cursor (1-based) ----

// Reversed corners are accepted; a rectangle off the screen is ignored.
void SetWindow(int x1, int y1, int x2, int y2);
// Window-relative; values outside the window wrap into it.
void MoveCursor(int x, int y);
int CursorX();
int CursorY();

// ---- Clearing and scrolling ----

void ClearWindow();
void ClearToLineEnd();
void InsertLine();
void DeleteLine();
// Blanks a rectangle given by absolute 0-based corners.
void FillBlock(CellPosition topLeft, CellPosition bottomRight);

// ---- Colours ----

// Any colour from 16 up turns blink on.
void SetForeground(int colour);
// Bit 3 is ignored: backgrounds 8..15 show as 0..7.
void SetBackground(int colour);

// ---- Writing ----

// Writes at the cursor in CurrentAttr; the bottom-right cell of the window scrolls it.
void PutString(const Text& text);
void NewLine();
void LineFeed();

// The device behind standard output: LF, CR and BS move the cursor, every other
// byte (07h included) is shown as its glyph.
void ConsoleDevice(const char* bytes, int count);
