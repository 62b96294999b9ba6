// The control-hosting layer: the property bag's default rules, the site's ambient changes, and
// the extender properties in twips.
#include "timegrid/host/hostedcontrol.h"
#include "timegrid/host/inputmap.h"
#include "timegrid/host/propertybag.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/tests/controltesting.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace VarnettaLib;
using namespace VarnettaLib::host;
using com::Variant;

namespace {

// Gives the hosting layer a concrete widget to work on. The property methods do nothing, and each
// ambient change is kept by name, so a test can check which names arrived and in what order.
class PlainControl : public QWidget, public HostedControl {
public:
    // QWidget stands first in the base list, so it is already constructed when HostedControl
    // receives the reference to it. Keep that order of the bases.
    PlainControl() : HostedControl(static_cast<QWidget&>(*this)) {}
    void InitProperties() override {}
    void ReadProperties(const PropertyBag&) override {}
    void WriteProperties(PropertyBag&) override {}
    void AmbientChanged(const QString& name) override { ambient << name; }
    QStringList ambient;
};

} // namespace

TEST(PropertyBag, AValueEqualToItsDefaultIsLeftOutAndAnOlderOneRemoved)
{
    PropertyBag bag;
    bag.WriteProperty("Style", Variant(int32_t(3)), Variant(int32_t(2)));
    EXPECT_EQ(bag.ReadProperty("style", Variant(int32_t(2))), Variant(int32_t(3))); // keys ignore case
    // The entry of 3 is still in the bag here. Writing the default has to erase it as well as skip
    // the write, or the next read would bring back the old 3.
    bag.WriteProperty("Style", Variant(int16_t(2)), Variant(int32_t(2))); // numbers compare by value
    EXPECT_FALSE(bag.Contains("Style"));
    EXPECT_EQ(bag.ReadProperty("Style", Variant(int32_t(2))), Variant(int32_t(2)));
    // With no default given, a name that is not in the bag reads as an empty Variant instead of
    // raising an error.
    EXPECT_TRUE(bag.ReadProperty("Missing").isEmpty());
}

TEST(PropertyBag, FontsCompareByTheirAttributes)
{
    auto a = std::make_shared<TravinLib::FontObject>("Arial", 10);
    // The clone is a second object, so the equality below can only come from comparing attributes,
    // not from comparing pointers.
    auto b = a->Clone();
    EXPECT_TRUE(PropertyBag::sameValue(Variant(a), Variant(b)));
    b->Bold(true);
    EXPECT_FALSE(PropertyBag::sameValue(Variant(a), Variant(b)));
    // Two null object pointers count as equal, so the comparison has to test for null before it
    // looks at any attributes.
    EXPECT_TRUE(PropertyBag::sameValue(Variant(com::ObjectPtr()), Variant(com::ObjectPtr())));
    PropertyBag bag;
    bag.WriteProperty("Font", Variant(b), Variant(a));
    EXPECT_TRUE(bag.Contains("Font"));
}

TEST(PropertyBag, AFailingKeyRaises)
{
    PropertyBag bag;
    // Makes reading and writing this one name raise 380, which lets other tests check how a
    // control copes with a bad entry.
    bag.FailOn("Font");
    EXPECT_EQ(VarnettaLib::testing::errorOf([&] { bag.ReadProperty("Font"); }), 380);
    EXPECT_EQ(VarnettaLib::testing::errorOf([&] { bag.WriteProperty("Font", Variant(1)); }), 380);
}

TEST(ControlSite, AmbientChangesReachTheAttachedControlOnly)
{
    VarnettaLib::testing::ensureApplication();
    PlainControl c;
    ControlSite site;
    c.SetSite(&site);
    site.SetAmbientBackColor(0x123456);
    site.SetUserMode(false);
    EXPECT_EQ(c.ambient, (QStringList{"BackColor", "UserMode"}));
    // After detaching, the change of the fore colour must not arrive, so the count stays at the
    // two names recorded before.
    c.SetSite(nullptr);
    site.SetAmbientForeColor(0);
    EXPECT_EQ(c.ambient.size(), 2);
}

TEST(HostedControl, ExtenderPropertiesAreInTwips)
{
    VarnettaLib::testing::ensureApplication();
    // The two axes differ on purpose, so mixing them up shows: 150 / 15 = 10 and 1500 / 15 = 100
    // across, 120 / 12 = 10 and 600 / 12 = 50 down.
    ScopedScreenMetrics metrics{ScreenMetrics{15, 12}};
    PlainControl c;
    c.Left(150);
    c.Top(120);
    c.Width(1500);
    c.Height(600);
    EXPECT_EQ(c.geometry(), QRect(10, 10, 100, 50));
    EXPECT_FLOAT_EQ(c.Width(), 1500);
    EXPECT_FLOAT_EQ(c.Height(), 600);
    c.ToolTipText("Names");
    EXPECT_EQ(c.toolTip(), QStringLiteral("Names"));
    c.Visible(false);
    EXPECT_FALSE(c.Visible());
}

TEST(HostedControl, MousePointerSetsTheCursorAndZeroGivesTheDefaultBack)
{
    VarnettaLib::testing::ensureApplication();
    PlainControl c;
    c.MousePointer(2);
    EXPECT_EQ(c.MousePointer(), 2);
    EXPECT_EQ(c.cursor().shape(), Qt::CrossCursor);
    c.MousePointer(0);
    EXPECT_EQ(c.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(c.hDC(), 0);
}

TEST(InputMap, ButtonShiftAndKeyCodes)
{
    // Buttons add up as bits, 1 for left and 4 for middle. The shift state does the same below,
    // with Shift 1, Ctrl 2 and Alt 4.
    EXPECT_EQ(vbButton(Qt::LeftButton | Qt::MiddleButton), 5);
    EXPECT_EQ(vbShift(Qt::ShiftModifier | Qt::ControlModifier), 3);
    EXPECT_EQ(vbShift(Qt::AltModifier), 4);
    EXPECT_EQ(vbKeyCode(Qt::Key_A), 65);
    // Qt's own codes for function, editing and arrow keys lie far above one byte, so they need
    // translating, while the code of a letter such as A is already 65.
    EXPECT_EQ(vbKeyCode(Qt::Key_F2), 0x71);
    EXPECT_EQ(vbKeyCode(Qt::Key_Delete), 46);
    EXPECT_EQ(vbKeyCode(Qt::Key_Down), 40);
    EXPECT_EQ(vbKeyCode(Qt::Key_unknown), 0);
}

TEST(InputMap, KeyArgsTypeACharacterOnlyForOneLatin1Character)
{
    const KeyArgs a = keyArgs(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")));
    EXPECT_EQ(a.KeyCode, 65);
    EXPECT_EQ(a.Shift, 1);
    EXPECT_TRUE(a.typesCharacter);
    EXPECT_EQ(a.KeyAscii, 65);
    const KeyArgs e = keyArgs(QKeyEvent(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("\u00e9")));
    EXPECT_TRUE(e.typesCharacter);
    EXPECT_EQ(e.KeyAscii, 0xE9);
    // The euro sign is U+20AC, above the Latin-1 limit of 0xFF, so it types no character. The é
    // before it is U+00E9 and just becomes 0xE9.
    const KeyArgs euro = keyArgs(QKeyEvent(QEvent::KeyPress, Qt::Key_E, Qt::AltModifier, QStringLiteral("\u20ac")));
    EXPECT_EQ(euro.Shift, 4);
    EXPECT_FALSE(euro.typesCharacter);
    // An arrow key carries no text at all, which is the other way to type no character; the key
    // code and shift state are still filled in.
    const KeyArgs down = keyArgs(QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier));
    EXPECT_EQ(down.KeyCode, 40);
    EXPECT_EQ(down.Shift, 2);
    EXPECT_FALSE(down.typesCharacter);
}
