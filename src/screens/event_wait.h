// The wait every input loop makes: the mouse and the keyboard polled in turn
// until one of them gives something. What else runs while the loop waits
// depends on the screen: the main menu keeps its clock and its blanker going,
// editing mode only the clock, boxes and the panel nothing.
#pragma once

struct Text;

enum class WhileWaiting
{
    nothing,
    clock,
    clockAndBlanker,
};

// Empties commandToken and key, then polls TrackMouse (which leaves the
// ClickString in commandToken while a button is down) and ReadKeyText until one
// of them is non-empty. Call it with the whole-screen window.
void AwaitEvent(Text& key, WhileWaiting extras);
