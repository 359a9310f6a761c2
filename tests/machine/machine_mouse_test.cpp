// The mouse driver: reset, status in 8 x 8 pixel cells of the 640 x 200 virtual
// screen, set position, and a machine without a mouse.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

// Makes one interrupt 33h call and hands back the registers as the driver left them, so a test
// reads the whole answer from the return value.
Registers Mouse(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0)
{
    Registers r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    Interrupt(0x33, r);
    return r;
}

using MachineMouseTest = MachineTest;

TEST_F(MachineMouseTest, ResetAnswersWithTwoButtonsAndCentresThePointer)
{
    // Cell 3,4 would read back as 16,24, so the 320,100 checked below can only come from the
    // reset.
    host.MouseTo(3, 4);
    AllowInterrupts();
    const Registers reset = Mouse(0x0000);
    EXPECT_EQ(reset.ax, 0xFFFF);
    EXPECT_EQ(reset.bx, 2);
    const Registers status = Mouse(0x0003);
    EXPECT_EQ(status.cx, 320);
    EXPECT_EQ(status.dx, 100);
}

TEST_F(MachineMouseTest, StatusGivesTheCellsTopLeftPixelAndTheButtons)
{
    struct CellCase
    {
        int column;
        int row;
        std::uint8_t buttons;
        std::uint16_t x;
        std::uint16_t y;
    };
    // Each pixel is (cell - 1) * 8: column 41, row 13 gives 320,96. Column 200 is held to 80 and
    // so reads 632; row 0 is held to 1 and reads 0.
    constexpr CellCase cases[] = {
        {1, 1, 0, 0, 0},  {80, 25, 1, 632, 192}, {41, 13, 3, 320, 96},
        {2, 3, 4, 8, 16}, {200, 0, 2, 632, 0},   // reports from outside the page land on its edge
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        host.MouseTo(c.column, c.row).Buttons(c.buttons);
        const Registers status = Mouse(0x0003);
        EXPECT_EQ(status.bx, c.buttons);
        EXPECT_EQ(status.cx, c.x);
        EXPECT_EQ(status.dx, c.y);
        // The program's shift by 3 gives the cell back.
        if (c.column <= 80 && c.row >= 1) {
            // Host cells count from 1, hence the + 1: 632 >> 3 is 79, which is column 80. The case
            // 200,0 is skipped because a clamped report cannot give its own cell back.
            EXPECT_EQ((status.cx >> 3) + 1, c.column);
            EXPECT_EQ((status.dx >> 3) + 1, c.row);
        }
    }
}

TEST_F(MachineMouseTest, SetPositionIsClampedToTheVirtualScreen)
{
    struct PlaceCase
    {
        std::int16_t x;
        std::int16_t y;
        std::uint16_t expectedX;
        std::uint16_t expectedY;
    };
    // Positions are kept to the pixel, not rounded to a cell: 639,199 comes back unchanged.
    constexpr PlaceCase cases[] = {
        {-8, -8, 0, 0}, {0, 0, 0, 0}, {639, 199, 639, 199}, {700, 300, 639, 199}, {160, 40, 160, 40},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // -8 travels as FFF8h. The driver has to read it as signed, or it would be clamped to the
        // far edge instead of 0.
        Mouse(0x0004, static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y));
        const Registers status = Mouse(0x0003);
        EXPECT_EQ(status.cx, c.expectedX);
        EXPECT_EQ(status.dx, c.expectedY);
    }
}

TEST_F(MachineMouseTest, ClickIsSeenDownAtOnePollAndUpLater)
{
    host.Click(10, 5);
    host.Pause(1000).Keys("x");
    bool seenDown = false;
    // Nothing but the polls runs in this loop, so they must move the virtual clock on for it to
    // end. Cell 10,5 is pixel 72,32.
    while (host.NowMs() < 500) {
        const Registers status = Mouse(0x0003);
        if (status.bx == 1) {
            seenDown = true;
            EXPECT_EQ(status.cx, 72);
            EXPECT_EQ(status.dx, 32);
        }
    }
    EXPECT_TRUE(seenDown);
    EXPECT_EQ(Mouse(0x0003).bx, 0);
}

TEST_F(MachineMouseTest, WithoutAMouseTheDriverIsAbsentAndNoButtonIsDown)
{
    host.SetMouse(false);
    // Installing the backend again powers the machine on with the host that now has no mouse.
    InstallBackend(host);
    host.MouseTo(5, 5).Buttons(1);
    AllowInterrupts();
    const Registers reset = Mouse(0x0000);
    EXPECT_EQ(reset.ax, 0);
    EXPECT_EQ(reset.bx, 0);
    // Mouse() cannot preset BX, so this call is made by hand. BX starts as 00FFh, and a zero
    // afterwards shows that the driver wrote it.
    Registers status;
    status.ax = 0x0003;
    status.bx = 0x00FF;
    Interrupt(0x33, status);
    EXPECT_EQ(status.bx, 0);
}

}   // namespace
