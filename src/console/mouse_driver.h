// The mouse driver as the console layer calls it: interrupt 33h with the
// driver's pixels turned into 1-based cells by the shifts of the video mode.
#pragma once

#include <cstdint>

// Sets the cell shift counts for a video mode byte; other modes keep the old ones.
void ChooseMouseShift(std::uint8_t modeByte);
// Function 0000h; records MousePresent and ButtonCount.
void ResetMouseDriver();
void ShowDriverPointer();
void ReadMouse(std::int16_t& col, std::int16_t& row, std::int16_t& buttons);
void PlaceMouse(int col, int row);

// Hides the driver's pointer for good; later mode changes do not reset the driver.
void TakeOverMouse();
