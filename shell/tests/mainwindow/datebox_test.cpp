// The main window's date box on its own: a typed date read under the locale (a two-digit year in
// the century of the date shown, a four-digit one as typed), and its pop-up calendar (no week
// column of its own numbering, above the box when there is no room below).
#include "shell/mainwindow/datebox.h"
#include "shell/tests/localepin.h"
#include "shell/tests/screenshot.h"
#include "shell/tests/shelltest.h"

#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using PelmoraShell::DateBox;
using PelmoraShell::testing::ScopedLocale;

namespace {

QLocale germany() { return QLocale(QLocale::German, QLocale::Germany); }

// A box as the main window makes it: the locale's short form as its display format.
struct Box {
    explicit Box(const QDate& shown)
    {
        box.setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        box.setDateTime(QDateTime(shown, QTime(8, 0)));
        box.resize(120, 24);
    }
    // Types the text over the box's text and presses Return.
    void type(const QString& text)
    {
        QLineEdit* edit = box.lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    DateBox box;
};

struct TypedYearCase {
    const char* name;
    QLocale (*locale)();
    QDate shown;
    const char* text;
    QDate day; // invalid: nothing moves
};

void PrintTo(const TypedYearCase& c, std::ostream* os) { *os << c.name; }

class TypedYear : public ::testing::TestWithParam<TypedYearCase> {
protected:
    static void SetUpTestSuite() { shelltest::app(); }
};

TEST_P(TypedYear, TwoDigitsAreOfTheShownCenturyAndFourAreTakenAsTyped)
{
    const TypedYearCase& c = GetParam();
    const ScopedLocale pin(c.locale());
    Box b(c.shown);
    b.type(QString::fromUtf8(c.text));
    const QDate expected = c.day.isValid() ? c.day : c.shown;
    EXPECT_EQ(b.box.dateTime(), QDateTime(expected, QTime(8, 0))) << b.box.dateTime().toString(Qt::ISODate).toStdString();
    // The box shows the day it holds.
    EXPECT_EQ(b.box.lineEdit()->text(), QLocale().toString(expected, QLocale().dateFormat(QLocale::ShortFormat)));
}

const QDate kApril2026(2026, 4, 1);

INSTANTIATE_TEST_SUITE_P(
    DateBox, TypedYear,
    ::testing::Values(
        TypedYearCase{"UsTwoDigits", PelmoraShell::testing::unitedStates, kApril2026, "3/15/27", QDate(2027, 3, 15)},
        TypedYearCase{"UsFourDigits", PelmoraShell::testing::unitedStates, kApril2026, "3/15/2027", QDate(2027, 3, 15)},
        TypedYearCase{"UsFourDigitsOfAnotherCentury", PelmoraShell::testing::unitedStates, kApril2026, "3/15/1927", QDate(1927, 3, 15)},
        TypedYearCase{"UsLeapDayOfTheCenturysFirstYear", PelmoraShell::testing::unitedStates, kApril2026, "2/29/00", QDate(2000, 2, 29)},
        TypedYearCase{"UsNoLeapDayIn2100", PelmoraShell::testing::unitedStates, QDate(2104, 5, 3), "2/29/00", QDate()},
        TypedYearCase{"UsThreeDigitsAreNoYear", PelmoraShell::testing::unitedStates, kApril2026, "3/15/027", QDate()},
        TypedYearCase{"GermanTwoDigits", germany, kApril2026, "24.12.27", QDate(2027, 12, 24)},
        TypedYearCase{"GermanFourDigits", germany, kApril2026, "24.12.2027", QDate(2027, 12, 24)},
        TypedYearCase{"GermanFourDigitsOfAnotherCentury", germany, kApril2026, "24.12.1999", QDate(1999, 12, 24)},
        TypedYearCase{"GermanLongForm", germany, kApril2026, "Freitag, 24. Dezember 2027", QDate(2027, 12, 24)},
        TypedYearCase{"DanishTwoDigits", PelmoraShell::testing::danish, kApril2026, "24.12.27", QDate(2027, 12, 24)},
        TypedYearCase{"DanishFourDigits", PelmoraShell::testing::danish, kApril2026, "24.12.2027", QDate(2027, 12, 24)},
        TypedYearCase{"DanishTwoDigitsLateInTheCentury", PelmoraShell::testing::danish, kApril2026, "24.12.99", QDate(2099, 12, 24)},
        TypedYearCase{"DanishTwoDigitsWhileTheLastCenturyIsShown", PelmoraShell::testing::danish, QDate(1990, 6, 1), "24.12.27", QDate(1927, 12, 24)}),
    [](const ::testing::TestParamInfo<TypedYearCase>& info) { return info.param.name; });

class DateBoxCalendar : public ::testing::TestWithParam<QLocale (*)()> {
protected:
    static void SetUpTestSuite() { shelltest::app(); }
};

// The toolkit's calendar numbers its weeks by ISO 8601 only, which the time scales do not follow
// in every locale (week 11 against "Week 12" in English): it shows no week numbers.
TEST_P(DateBoxCalendar, ShowsNoWeekNumbersOfItsOwn)
{
    const ScopedLocale pin(GetParam()());
    QWidget window;
    window.resize(300, 60);
    Box b(QDate(2027, 3, 15));
    b.box.setParent(&window);
    b.box.move(150, 10);
    window.show();
    b.box.showCalendar();
    ASSERT_TRUE(b.box.popup()->isVisible());
    EXPECT_EQ(b.box.calendarWidget()->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    // Each day's column holds its name whole ("man." in Danish), as the cell draws it: inside a
    // margin at either side.
    const auto* days = b.box.calendarWidget()->findChild<QTableView*>();
    ASSERT_TRUE(days);
    const QFontMetricsF fm(days->font());
    const int margin = days->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, days) + 1;
    const int first = static_cast<int>(b.box.calendarWidget()->firstDayOfWeek());
    for (int column = 0; column < 7; ++column) {
        const QString name = QLocale().dayName((first - 1 + column) % 7 + 1, QLocale::ShortFormat);
        EXPECT_GE(days->columnWidth(column) - 2 * margin, fm.horizontalAdvance(name)) << name.toStdString();
    }
    shelltest::SaveScreen(*b.box.popup(), QStringLiteral("DateBox-calendar-%1").arg(QLocale().name()));
    b.box.popup()->hide();
}

INSTANTIATE_TEST_SUITE_P(DateBox, DateBoxCalendar,
                         ::testing::Values(PelmoraShell::testing::unitedStates, germany, PelmoraShell::testing::danish),
                         [](const ::testing::TestParamInfo<QLocale (*)()>& info) {
                             return std::string(info.index == 0 ? "English" : info.index == 1 ? "German" : "Danish");
                         });

TEST(DateBoxPlace, WithoutRoomBelowTheCalendarOpensAboveTheBox)
{
    shelltest::app();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(300, 40);
    Box b(QDate(2027, 3, 15));
    b.box.setParent(&window);
    b.box.move(150, 10);
    window.move(area.left() + 100, area.bottom() + 1 - window.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    b.box.showCalendar();
    const QFrame* popup = b.box.popup();
    ASSERT_TRUE(popup->isVisible());
    const QRect boxOnScreen(b.box.mapToGlobal(QPoint(0, 0)), b.box.size());
    const QRect calendar = popup->frameGeometry();
    EXPECT_TRUE(area.contains(calendar));
    EXPECT_LE(calendar.bottom(), boxOnScreen.top() - 1)
        << "the calendar covers the box: its bottom at " << calendar.bottom() << ", the box's top at " << boxOnScreen.top();
    EXPECT_EQ(calendar.right(), boxOnScreen.right()) << "right edges aligned";
    b.box.popup()->hide();
}

} // namespace
