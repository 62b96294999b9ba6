// The report helpers: cutting texts to a width, item keys, the numbered errors and Min/Max.
#include "data/resources/resources.h"
#include "platform/com/comerror.h"
#include "reports/modPelmoraReport.h"

#include <gtest/gtest.h>

namespace {

using namespace PelmoraRpt;

// A drawing target whose texts measure 10 units a UTF-16 unit, counting its measurements.
class MeasuringTarget : public TravinLib::IRenderTarget {
public:
    // Lets a test bound how often a text is measured, which is the costly step with real fonts.
    int measurements = 0;
    float TextWidth(const QString& Str) override
    {
        ++measurements;
        // Size counts UTF-16 units, so "Meeting" is 70 wide and a character outside the basic
        // plane is 20.
        return 10.0f * Str.size();
    }
    // From here on the target gives fixed answers and keeps nothing: a value set is not seen by
    // its getter.
    float TextHeight(const QString&) override { return 20; }
    void Init() override {}
    void Done() override {}
    IRenderTarget* Scales(float, float, float, float) override { return nullptr; }
    void ScaleLeft(float) override {}
    float ScaleLeft() override { return 0; }
    void ScaleWidth(float) override {}
    float ScaleWidth() override { return 0; }
    void ScaleTop(float) override {}
    float ScaleTop() override { return 0; }
    void ScaleHeight(float) override {}
    float ScaleHeight() override { return 0; }
    void Font(const TravinLib::FontObjectPtr&) override {}
    TravinLib::FontObjectPtr Font() override { return nullptr; }
    void ForeColor(TravinLib::OleColor) override {}
    TravinLib::OleColor ForeColor() override { return 0; }
    void BackColor(TravinLib::OleColor) override {}
    TravinLib::OleColor BackColor() override { return 0; }
    void DrawMode(int32_t) override {}
    int32_t DrawMode() override { return 13; }
    void DrawStyle(int32_t) override {}
    int32_t DrawStyle() override { return 0; }
    void LineWeight(int16_t) override {}
    int16_t LineWeight() override { return 1; }
    TravinLib::OleColor FillColor() override { return 0; }
    void FillColor(TravinLib::OleColor) override {}
    int32_t FillStyle() override { return 1; }
    void FillStyle(int32_t) override {}
    IRenderTarget* Text(float, float, const QString&) override { return this; }
    float ScaleX(float Size, int32_t, int32_t) override { return Size; }
    float ScaleY(float Size, int32_t, int32_t) override { return Size; }
    IRenderTarget* Line(float, float, float, float) override { return this; }
    IRenderTarget* Box(float, float, float, float, bool) override { return this; }
    IRenderTarget* Ellipse(float, float, float, float, float, float) override { return this; }
    IRenderTarget* Picture(float, float, float, float, const TravinLib::PicturePtr&) override { return this; }
};

// One cut: the text, the width it must fit in at 10 a unit, and what is left of it. The name
// becomes part of the test's name, so it must be made of letters and digits.
struct FitCase {
    const char* name;
    const char16_t* text;
    float width;
    const char16_t* fitted;
    int measurements; // at most this many
};

class FitTextCases : public ::testing::TestWithParam<FitCase> {};

// FitText shortens the string it is given and also returns it, so the text is a variable here and
// both are compared.
TEST_P(FitTextCases, CutsFromTheRight)
{
    const FitCase& c = GetParam();
    MeasuringTarget target;
    QString text = QString::fromUtf16(c.text);
    const QString result = FitText(target, c.width, text);
    EXPECT_EQ(result, QString::fromUtf16(c.fitted));
    EXPECT_EQ(text, result); // shortened in place
    EXPECT_LE(target.measurements, c.measurements);
}

// The same cut as cutting one character at a time, for every width, with few measurements (that
// way took 5 s for a 4,000-character text on a real printer's fonts).
TEST(FitText, HalvesToTheSameCutAsCuttingOneAtATime)
{
    // The text has 320 units: 20 with two surrogate pairs among them, then 300 plain ones. The
    // pairs stand near the start, so the narrow widths try cuts through them.
    const QString base = QString::fromUtf16(u"Møde \U0001F600 om \U0001F4C5 planen") + QString(300, u'x');
    // Steps of 5 give widths that match a whole number of units and widths halfway between. The
    // ends go below zero and beyond the full text.
    for (float width = -10; width <= 10.0f * base.size() + 10; width += 5) {
        QString expected = base;
        qsizetype n = expected.size();
        MeasuringTarget reference;
        // The slow way, as the reference. An empty text is still wider than a negative width, so
        // the check on n is what ends the loop there.
        while (reference.TextWidth(expected) > width && n > 0) {
            --n;
            // The string has not been shortened yet, so at(n) is the unit about to go. If it is
            // the second half of a pair, the first half goes with it.
            if (n > 0 && expected.at(n).isLowSurrogate() && expected.at(n - 1).isHighSurrogate())
                --n;
            expected.truncate(n);
        }
        MeasuringTarget target;
        QString text = base;
        EXPECT_EQ(FitText(target, width, text), expected) << width;
        // Halving 320 units takes about 9 steps, so 14 leaves a little room, while cutting singly
        // can need over 300 measurements.
        EXPECT_LE(target.measurements, 14) << width;
    }
    MeasuringTarget target;
    QString longText(100000, u'y');
    // 12345 holds 1234 whole units of 10. Halving 100000 takes about 17 steps, within the 20
    // allowed below.
    EXPECT_EQ(FitText(target, 12345, longText), QString(1234, u'y'));
    EXPECT_LE(target.measurements, 20);
}

// A text exactly as wide as the limit fits: "Meeting" at 70 is measured once and kept, and at 40
// "Meet" remains. A width of 25 has room for two units, but the second is half a pair, so just "a"
// is left. With a negative width the result is empty and the search still ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitTextCases,
    ::testing::Values(FitCase{"Fits", u"Meeting", 70, u"Meeting", 1},
                      FitCase{"CutByThree", u"Meeting", 40, u"Meet", 4},
                      FitCase{"WidthZero", u"Meeting", 0, u"", 8},
                      FitCase{"NegativeWidth", u"Meeting", -5, u"", 8},
                      FitCase{"EmptyText", u"", 100, u"", 1},
                      FitCase{"EmptyTextNegativeWidth", u"", -1, u"", 1},
                      // "a", then a character outside the basic plane (two units), then "b".
                      FitCase{"KeepsSurrogatePairsWhole", u"a\U0001F600b", 25, u"a", 3}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(ItemKey, DigitsThenTilde)
{
    // Zero is written as a digit and a negative number keeps its sign, so different numbers give
    // different keys.
    EXPECT_EQ(ItemKey(17), QStringLiteral("17~"));
    EXPECT_EQ(ItemKey(0), QStringLiteral("0~"));
    EXPECT_EQ(ItemKey(-5), QStringLiteral("-5~"));
}

TEST(MinMax, OfTwoSingles)
{
    EXPECT_EQ(Min(2, 2), 2);
    EXPECT_EQ(Max(2, 2), 2);
    EXPECT_EQ(Min(-1.5f, 3), -1.5f);
    EXPECT_EQ(Max(-1.5f, 3), 3);
}

// The library's resources sit in one shared slot. Emptying it after each test lets the next start
// without them, which the last test here relies on.
class RaiseErrorTest : public ::testing::Test {
protected:
    void TearDown() override { setLibraryResources(nullptr); }
    // Hands back the raised error by value, so that a test can check its parts one by one.
    static com::ComError raised(int32_t number, const QString& source, const QString& description)
    {
        try {
            RaiseError(number, source, description);
        } catch (const com::ComError& e) {
            return e;
        }
        // Reached when nothing was raised: the number 0 then fails the caller's check.
        return com::ComError(0, QString(), QString());
    }
};

TEST_F(RaiseErrorTest, EmptySourceAndTextComeFromTheLibrary)
{
    // The texts must be the same with a resource object in the slot and with the slot empty.
    for (const bool withResources : {true, false}) {
        SCOPED_TRACE(withResources);
        setLibraryResources(withResources ? std::make_shared<PelmoraData::Resources>() : nullptr);
        const com::ComError e = raised(26091, QString(), QString());
        // The number is added to the base for object errors in unsigned arithmetic and then cast,
        // giving 0x800465EB, which is negative as an int32_t.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000u + 26091));
        EXPECT_EQ(e.source(), QStringLiteral("PelmoraReport"));
        EXPECT_EQ(e.description(), QStringLiteral("Page is not tall enough."));
        // Raising an error with an empty slot finds its text without filling the slot.
        EXPECT_EQ(LibraryResources() != nullptr, withResources);
    }
}

// A source and a text that are given are passed on unchanged, while the number still gets the base
// added.
TEST_F(RaiseErrorTest, GivenSourceAndTextStand)
{
    const com::ComError e = raised(26090, QStringLiteral("RepDefault"), QStringLiteral("Too narrow"));
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000u + 26090));
    EXPECT_EQ(e.source(), QStringLiteral("RepDefault"));
    EXPECT_EQ(e.description(), QStringLiteral("Too narrow"));
}

TEST_F(RaiseErrorTest, EnsureFillsTheSlotWithTheBuiltInTable)
{
    // The slot has to be empty at the start, or the call below would not show that it fills it.
    EXPECT_EQ(LibraryResources(), nullptr);
    const auto r = EnsureLibraryResources();
    ASSERT_NE(r, nullptr);
    // What was returned is the very object now in the slot, so later callers share it.
    EXPECT_EQ(LibraryResources(), r);
    EXPECT_EQ(r->GetString(26100), QStringLiteral("Preview"));
}

} // namespace
