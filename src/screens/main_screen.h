// The main screen: the fixed frame kept in screen slot 1, the entry list of the
// loaded menu, the catalogue, the clock, and the collapse that blanks the screen
// before a box opens or the program moves on. Moving the highlight redraws only
// the lines that change.
#pragma once

struct Text;

// Writes text through standard output from column, row (1-based) on.
void WriteAt(int column, int row, const Text& text);

// The screen cells of a screen slot: character then attribute, row by row.
void SaveScreen(int slot);
void RestoreScreen(int slot);

// Sets text mode 3, draws the frame, its fixed texts and buttons, and keeps the
// picture in slot 1 for every later redraw.
void DrawMainFrame();
// Slot 1 back, then the list, the title and the catalogue; the clock is drawn
// afresh by the next UpdateClock.
void RedrawMainScreen();

// Entry n at its list row, highlighted when it is the current entry.
void DrawEntryLine(int n);
void DrawEntryList();

void EntryUp();
void EntryDown();
void EntryPageUp();
void EntryPageDown();
void EntryHome();
void EntryEnd();

// Redraws time and date when the time text changed since the last call, and
// counts that change as one idle second.
void UpdateClock();
// Closes the whole screen toward its middle rows; the pointer is no longer drawn.
void CollapseScreen();

constexpr int idleBlankSeconds = 300;

// After idleBlankSeconds without input: blanks the screen until a key (which is
// dropped) or the left button, then redraws the main screen.
void IdleBlank();

// "12:00:00 pm", " 9:03:07 am"
Text TimeText();
// "Tue Mar  7, 1995"
Text DateText();
// The same texts for a given clock reading (dayOfWeek 0 is Sunday).
Text TimeTextOf(int hour, int minute, int second);
Text DateTextOf(int year, int month, int day, int dayOfWeek);
