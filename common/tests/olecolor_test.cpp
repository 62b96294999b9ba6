/*
 * Checks the conversion between OLE colour numbers and QColor: plain RGB values, the no-colour
 * value and system colours. System colours are looked up in a palette built by the test, so
 * results do not depend on the desktop theme. An unknown system index must raise an error.
 */
#include "common/olecolor.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

using namespace common;

TEST(OleColor, RgbHasRedInTheLowByte)
{
    EXPECT_EQ(toQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(0x00FF00), QColor(0, 255, 0));
    EXPECT_EQ(toQColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(toQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(fromQColor(QColor(1, 2, 3)), 0x030201);
    EXPECT_EQ(fromQColor(QColor(255, 255, 255, 10)), 0xFFFFFF); // alpha is not carried
}

TEST(OleColor, MinusOneIsNoColourBothWays)
{
    EXPECT_FALSE(toQColor(kNoColor).isValid());
    EXPECT_EQ(fromQColor(QColor()), kNoColor);
    EXPECT_FALSE(isSystemColor(kNoColor));
}

TEST(OleColor, SystemColoursComeFromThePalette)
{
    QPalette palette;
    // The three colours differ, so a lookup in the wrong role or group shows; grey text is
    // expected from the Disabled group.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(10, 20, 30));
    palette.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(40, 50, 60));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(70, 80, 90));
    EXPECT_EQ(static_cast<uint32_t>(systemColor(vbButtonText)), 0x80000012u);
    EXPECT_TRUE(isSystemColor(systemColor(vbButtonText)));
    EXPECT_EQ(toQColor(systemColor(vbButtonText), palette), QColor(10, 20, 30));
    EXPECT_EQ(toQColor(systemColor(vbInfoBackground), palette), QColor(40, 50, 60));
    EXPECT_EQ(toQColor(systemColor(vbGrayText), palette), QColor(70, 80, 90));
    for (int i = 0; i <= vbInfoBackground; ++i)
        EXPECT_TRUE(toQColor(systemColor(i), palette).isValid()) << i;
}

TEST(OleColor, UnknownSystemIndexRaisesFive)
{
    // One past the last index, a far larger one, and index 5 with a higher bit set, which masking
    // to the low byte would wrongly accept.
    for (uint32_t bad : {0x80000019u, 0x800000FEu, 0x80010005u}) {
        try {
            toQColor(static_cast<OleColor>(bad));
            ADD_FAILURE() << std::hex << bad;
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), com::vbeInvalidCall);
        }
    }
}
