// The caption pass, the "gM" ratio, scaling about an origin and the twips of the screen.
#include "forms/captions.h"
#include "forms/screenmetrics.h"
#include "forms/tests/formstesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <map>

namespace {

// A small string table that stands in for the program's resources. It has no pictures, and an id
// it does not know gives an empty text.
class TableResources : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    QString GetString(int32_t id) override
    {
        // Recorded before the lookup, so ids missing from the table show up in asked as well.
        asked.push_back(id);
        auto it = texts.find(id);
        return it == texts.end() ? QString() : it->second;
    }
    int32_t LocaleID() override { return 1033; }
    std::map<int32_t, QString> texts{{1608, QStringLiteral("&Options")},
                                     {25002, QStringLiteral("Name")},
                                     {25003, QStringLiteral("Colour")},
                                     {7, QStringLiteral("seven")}};
    std::vector<int32_t> asked;
};

// Each test gets a fresh form and an empty asked list. Controls are created with the form or one
// of its children as parent, so the form deletes them.
class CaptionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { forms::testing::EnsureApplication(); }
    QWidget form;
    TableResources res;
};

TEST_F(CaptionsTest, NumbersBecomeTextsAndOtherTextsStay)
{
    auto* numbered = new QLabel(QStringLiteral("25003"), &form);
    auto* placeholder = new QLabel(QStringLiteral("--"), &form);
    auto* frame = new QGroupBox(QStringLiteral("25002"), &form);
    auto* button = new QPushButton(QStringLiteral("1608"), frame);
    auto* check = new QCheckBox(QStringLiteral("Keep"), frame);
    auto* edit = new QLineEdit(QStringLiteral("7"), &form);
    auto* combo = new QComboBox(&form);
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("25002"));
    // Not editable: its text is a list entry and not a caption, so the number must survive and
    // must not be looked up.
    auto* fixedCombo = new QComboBox(&form);
    fixedCombo->addItem(QStringLiteral("25002"));
    auto* spin = new QSpinBox(&form);
    spin->setValue(7); // its inner line edit reads "7": not a caption of the form
    // The check box's own text is no number, so this tip is its only lookup: the second 25003 in
    // the expected order.
    check->setToolTip(QStringLiteral("25003"));
    placeholder->setToolTip(QStringLiteral("a tip"));

    forms::LocalizeCaptions(&form, res);

    EXPECT_EQ(numbered->text(), QStringLiteral("Colour"));
    EXPECT_EQ(placeholder->text(), QStringLiteral("--"));
    EXPECT_EQ(placeholder->toolTip(), QStringLiteral("a tip"));
    EXPECT_EQ(frame->title(), QStringLiteral("Name"));
    EXPECT_EQ(button->text(), QStringLiteral("&Options"));
    EXPECT_EQ(check->text(), QStringLiteral("Keep"));
    EXPECT_EQ(check->toolTip(), QStringLiteral("Colour"));
    EXPECT_EQ(edit->text(), QStringLiteral("seven"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Name"));
    EXPECT_EQ(fixedCombo->currentText(), QStringLiteral("25002"));
    EXPECT_EQ(spin->value(), 7);
    // Creation order: the label, the frame, then the button inside it, then the line edit.
    EXPECT_EQ(res.asked, (std::vector<int32_t>{25003, 25002, 1608, 25003, 7, 25002}));
}

// A number without an entry is still replaced: the label ends up empty and does not keep "99999".
TEST_F(CaptionsTest, AnUnknownNumberGivesTheTablesEmptyText)
{
    auto* label = new QLabel(QStringLiteral("99999"), &form);
    forms::LocalizeCaptions(&form, res);
    EXPECT_EQ(label->text(), QString());
}

// A spin box and an editable combo box each hold a line edit of their own. Comparing the whole
// list also pins the order and shows that the form itself is left out.
TEST_F(CaptionsTest, OwnControlsSkipTheInnerWidgetsOfSpinAndComboBoxes)
{
    auto* spin = new QSpinBox(&form);
    auto* combo = new QComboBox(&form);
    combo->setEditable(true);
    auto* label = new QLabel(&form);
    EXPECT_EQ(forms::OwnControls(&form), (QList<QWidget*>{spin, combo, label}));
}

// Sizes are set in pixels, so the ratio does not hang on the screen's DPI. Equal fonts must give
// exactly 1; the doubled font gets a tolerance because glyph widths and heights need not grow in
// exact proportion.
TEST_F(CaptionsTest, TheSameFontGivesRatioOneAndADoubleFontAboutTwo)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    const forms::FontRatio same = forms::GMRatio(f, f);
    EXPECT_DOUBLE_EQ(same.fx, 1.0);
    EXPECT_DOUBLE_EQ(same.fy, 1.0);
    QFont big = f;
    big.setPixelSize(24);
    const forms::FontRatio twice = forms::GMRatio(f, big);
    EXPECT_NEAR(twice.fx, 2.0, 0.15);
    EXPECT_NEAR(twice.fy, 2.0, 0.15);
}

TEST_F(CaptionsTest, ChildrenScaleAboutTheOriginAndFramesAboutTheirOwn)
{
    auto* label = new QLabel(&form);
    label->setGeometry(30, 20, 40, 10);
    auto* frame = new QGroupBox(&form);
    frame->setGeometry(10, 40, 100, 50);
    auto* inner = new QPushButton(frame);
    inner->setGeometry(5, 6, 20, 10);
    // A font unlike the form's, so the last check can tell that the label was given the form's 9
    // points.
    QFont own(QStringLiteral("DejaVu Sans"), 30);
    label->setFont(own);
    form.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    // With origin (10, 10) the label's x is 10 + (30 - 10) * 2 = 50 and its y is 10 + (20 - 10) *
    // 1.5 = 25. The button scales about its frame's own corner instead: 5 * 2 = 10 and 6 * 1.5 =
    // 9.
    forms::ScaleChildren(&form, {2.0, 1.5}, QPoint(10, 10));

    EXPECT_EQ(label->geometry(), QRect(50, 25, 80, 15));
    EXPECT_EQ(frame->geometry(), QRect(10, 55, 200, 75));
    EXPECT_EQ(inner->geometry(), QRect(10, 9, 40, 15));
    EXPECT_EQ(label->font().pointSize(), 9);
}

// The two axes get different ratios so that a mix-up would show: 5295 / 15 = 353 across, and 615 /
// 12 = 51.25, rounded to 51, down.
TEST_F(CaptionsTest, TwipsBecomePixelsThroughTheInjectedMetrics)
{
    forms::ScopedScreenMetrics m{forms::ScreenMetrics{15, 12}};
    EXPECT_EQ(forms::PixelsX(5295), 353);
    EXPECT_EQ(forms::PixelsY(615), 51);
    EXPECT_DOUBLE_EQ(forms::TwipsX(10), 150.0);
    EXPECT_DOUBLE_EQ(forms::TwipsY(10), 120.0);
}

} // namespace
