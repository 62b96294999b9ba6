// The main window edited on the desktop as a user does it: a drag along a row whose outline
// follows the pointer step by step, a date typed into the date box, the windows opened from the
// main window in front of it with the focus, and the hour labels of the 24-hour scale.
// Places are measured from the main window's client area of a fresh installation (the default
// 800 x 600 window, one row for the first user).
#include "tests/desktop/desktop.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

// Client-area places of the fresh main window.
constexpr int kRowY = 75;         // the middle of row 1
constexpr int kGridLeft = 160;    // the block view and the date scale start here
constexpr int kGridRight = 785;
constexpr QPoint kDateBox{720, 10};
constexpr QPoint kFirstName{40, 75};

// The rightmost column in which the two pictures differ (-1: none).
int rightmostChange(const QImage& a, const QImage& b)
{
    for (int x = std::min(a.width(), b.width()) - 1; x >= 0; --x)
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            if (a.pixel(x, y) != b.pixel(x, y))
                return x;
    return -1;
}

// Separate runs of columns that hold anything but the background (the first pixel's colour).
int inkRuns(const QImage& band)
{
    const QRgb background = band.pixel(0, 0);
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < band.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < band.height() && !ink; ++y)
            ink = band.pixel(x, y) != background;
        if (ink && !inRun)
            ++runs;
        inRun = ink;
    }
    return runs;
}

// Dark pixels: the ink of a text (a blinking caret adds one thin column at most).
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

class DesktopMainEdit : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(startMain(program, main));
        ASSERT_TRUE(d.activate(main));
        // The first refresh has drawn the rows when the window stops changing.
        d.waitForStill(main.client);
    }
    void TearDown() override
    {
        if (program && program->running()) {
            EXPECT_TRUE(d.quit(*program, d.refresh(main))) << program->output().toStdString();
        }
    }
    QPoint at(QPoint clientPoint) const { return main.client.topLeft() + clientPoint; }

    Program* program = nullptr;
    Window main;
};

TEST_F(DesktopMainEdit, TheOutlineOfANewActivityFollowsThePointerAlongTheRow)
{
    const QRect row(at(QPoint(kGridLeft, kRowY - 8)), at(QPoint(kGridRight, kRowY + 8)));
    const QImage before = d.waitForStill(row);
    const QPoint from = at(QPoint(347, kRowY));
    const QPoint to = at(QPoint(660, kRowY));
    std::vector<int> reached;
    d.drag(from, to, 4, [&](int step, QPoint pointer) {
        // The outline's right edge comes to the pointer (within one snapping step of 15 minutes).
        QImage now;
        int edge = -1;
        Desktop::waitUntil(
            [&] {
                now = d.grab(row);
                edge = rightmostChange(before, now) + row.left();
                return std::abs(edge - pointer.x()) <= 24;
            },
            30000);
        Desktop::save(now, QStringLiteral("mainedit-drag-step-%1").arg(step));
        reached.push_back(edge);
        EXPECT_LE(std::abs(edge - pointer.x()), 24) << "step " << step << ": the outline ends at " << edge
                                                    << ", the pointer is at " << pointer.x();
    });
    EXPECT_EQ(reached.size(), 4u);
    // The drop opens the new activity; it is called off.
    Window activity = d.waitForWindow(QStringLiteral("^Activity$"), program->pid(), 60000);
    ASSERT_TRUE(activity.valid()) << d.describeWindows().toStdString();
    activity = d.waitForSettled(activity);
    Desktop::save(d.waitForStill(activity.frame), QStringLiteral("mainedit-drag-activity"));
    d.key(QStringLiteral("Escape"));
    EXPECT_TRUE(d.waitForWindowGone(activity.id));
}

TEST_F(DesktopMainEdit, ADateTypedIntoTheDateBoxMovesTheTimeWindow)
{
    // The section caption names the day shown (the clock's marker at the left edge moves by itself).
    const QRect scale(at(QPoint(kGridLeft + 6, 27)), at(QPoint(kGridRight, 40)));
    const QImage before = d.waitForStill(scale);
    d.click(at(kDateBox));
    d.key(QStringLiteral("ctrl+a"));
    d.type(QStringLiteral("2027-01-15"));
    // Nothing moves while typing.
    const QImage typing = d.waitForStill(scale);
    Desktop::save(before, QStringLiteral("mainedit-typed-date-before"));
    Desktop::save(typing, QStringLiteral("mainedit-typed-date-typing"));
    EXPECT_EQ(typing, before) << "the time window moved while typing";
    d.key(QStringLiteral("Return"));
    QImage after;
    EXPECT_TRUE(Desktop::waitUntil([&] { return (after = d.grab(scale)) != before; }, 30000))
        << "the scale still shows the old time window";
    Desktop::save(d.waitForStill(main.frame), QStringLiteral("mainedit-typed-date"));
}

TEST_F(DesktopMainEdit, TheMessageWindowOfANameOpensInFrontWithTheFocus)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(d.activate(d.refresh(main)));
        d.click(at(kFirstName), 3);
        Window message;
        ASSERT_TRUE(Desktop::waitUntil(
            [&] {
                for (const Window& w : d.windows())
                    if (w.pid == program->pid() && w.id != main.id && w.viewable)
                        message = w;
                return message.valid();
            },
            10000))
            << d.describeWindows().toStdString();
        message = d.waitForSettled(message);
        EXPECT_TRUE(Desktop::waitUntil([&] { return d.activeWindow().id == message.id; }, 30000))
            << "the focus stays with " << d.activeWindow().title.toStdString();
        const std::vector<Window> stack = d.windows();
        int mainAt = -1, messageAt = -1;
        for (int i = 0; i < static_cast<int>(stack.size()); ++i) {
            if (stack[i].id == main.id)
                mainAt = i;
            if (stack[i].id == message.id)
                messageAt = i;
        }
        EXPECT_GT(messageAt, mainAt) << "the window opened behind the main window";
        if (attempt == 1) {
            Desktop::save(d.grab(d.screen()), QStringLiteral("mainedit-message-front"));
            // The cursor is in "From": typed text lands there without a click.
            const QRect from(message.client.topLeft() + QPoint(106, 76), QSize(message.client.width() - 116, 20));
            const QImage empty = d.waitForStill(from);
            d.type(QStringLiteral("Anna"));
            EXPECT_GT(darkPixels(d.waitForStill(from)), darkPixels(empty) + from.height())
                << "the typed name is not in the From box";
            Desktop::save(d.grab(message), QStringLiteral("mainedit-message-from"));
        }
        d.key(QStringLiteral("Escape"));
        ASSERT_TRUE(d.waitForWindowGone(message.id));
    }
}

TEST_F(DesktopMainEdit, AfterOKTheNameEditorTakesTheNextNameInItsNameBox)
{
    // Ctrl+N: a new name in the group shown.
    d.key(QStringLiteral("ctrl+n"));
    const Window editor = d.waitForSettled(d.waitForWindow(QStringLiteral("^Resource$"), program->pid(), 60000));
    ASSERT_TRUE(editor.valid()) << d.describeWindows().toStdString();
    const QPoint nameBox = editor.client.topLeft() + QPoint(editor.client.width() / 2, 42);
    const QPoint ok = editor.client.bottomLeft() + QPoint(164, -20);
    d.click(nameBox);
    d.type(QStringLiteral("Gerd"));
    d.click(ok);
    const QRect box(editor.client.topLeft() + QPoint(10, 30), QSize(editor.client.width() - 20, 26));
    const QImage empty = d.waitForStill(box);
    // The blank of the next name goes into the box: it presses no button, so no refusal opens.
    d.type(QStringLiteral("Carl Eng"));
    EXPECT_FALSE(Desktop::waitUntil(
        [&] {
            for (const Window& w : d.windows())
                if (w.pid == program->pid() && w.id != main.id && w.id != editor.id && w.viewable)
                    return true;
            return false;
        },
        1500))
        << d.describeWindows().toStdString();
    EXPECT_NE(d.waitForStill(box), empty) << "the typed name is not in the name box";
    Desktop::save(d.grab(d.refresh(editor)), QStringLiteral("mainedit-names-next"));
    EXPECT_EQ(d.activeWindow().id, editor.id);
    d.key(QStringLiteral("Escape"));
    EXPECT_TRUE(d.waitForWindowGone(editor.id));
}

TEST_F(DesktopMainEdit, TheNameEditorOpensWithTheCursorInItsNameBoxAndReturnPressesOK)
{
    d.key(QStringLiteral("ctrl+n"));
    const Window editor = d.waitForSettled(d.waitForWindow(QStringLiteral("^Resource$"), program->pid(), 10000));
    ASSERT_TRUE(editor.valid()) << d.describeWindows().toStdString();
    const QRect box(editor.client.topLeft() + QPoint(10, 30), QSize(editor.client.width() - 20, 26));
    const QImage empty = d.waitForStill(box);
    // No click: the name box has the cursor already.
    d.type(QStringLiteral("Gerd"));
    const int caret = box.height();
    const QImage typed = d.waitForStill(box);
    EXPECT_GT(darkPixels(typed), darkPixels(empty) + caret) << "the typed name is not in the name box";
    Desktop::save(d.grab(d.refresh(editor)), QStringLiteral("mainedit-names-typed"));
    // Return is OK: the name is taken and the box waits for the next one; no colour dialog opens.
    d.key(QStringLiteral("Return"));
    EXPECT_FALSE(Desktop::waitUntil(
        [&] {
            for (const Window& w : d.windows())
                if (w.pid == program->pid() && w.id != main.id && w.id != editor.id && w.viewable)
                    return true;
            return false;
        },
        1500))
        << d.describeWindows().toStdString();
    EXPECT_TRUE(Desktop::waitUntil([&] { return darkPixels(d.grab(box)) <= darkPixels(empty) + caret; }, 5000))
        << "the name is still in the box";
    Desktop::save(d.grab(d.refresh(editor)), QStringLiteral("mainedit-names-return"));
    EXPECT_EQ(d.activeWindow().id, editor.id);
    d.key(QStringLiteral("Escape"));
    EXPECT_TRUE(d.waitForWindowGone(editor.id));
}

TEST_F(DesktopMainEdit, TheFirstHourLabelStandsClearOfTheFrameAndTheMarker)
{
    // The scale's frame and its marker (a small circle on the bottom edge at the left) are black,
    // the hour labels grey, the clock's line red. Between the marker's right edge and the first
    // label lies at least one column of background.
    const QRect band(at(QPoint(kGridLeft - 2, 42)), at(QPoint(kGridLeft + 40, 64)));
    const QImage labels = d.waitForStill(band);
    Desktop::save(labels, QStringLiteral("mainedit-first-hour-label"));
    auto black = [&](int x, int y) {
        const QColor c(labels.pixel(x, y));
        return c.red() < 40 && c.green() < 40 && c.blue() < 40;
    };
    // Rows of the frame's top and bottom lines are left out; the left line is the first column
    // black in most of the rest.
    std::vector<int> rows;
    for (int y = 0; y < labels.height(); ++y) {
        int n = 0;
        for (int x = 0; x < labels.width(); ++x)
            n += black(x, y);
        if (n < labels.width() / 2)
            rows.push_back(y);
    }
    int frameX = -1;
    for (int x = 0; x < labels.width() && frameX < 0; ++x) {
        int n = 0;
        for (int y : rows)
            n += black(x, y);
        if (n > int(rows.size()) / 2)
            frameX = x;
    }
    ASSERT_GE(frameX, 0) << "no frame at the scale's left edge";
    // The marker: the black right of the left line, near it. The label's grey is looked for in
    // the rows above the marker's top, where no edge of the circle can pass for text.
    int markerRight = frameX, markerTop = labels.height();
    for (int x = frameX + 1; x < std::min(labels.width(), frameX + 10); ++x)
        for (int y : rows)
            if (black(x, y)) {
                markerRight = std::max(markerRight, x);
                markerTop = std::min(markerTop, y);
            }
    const int background = QColor(labels.pixel(labels.width() - 1, rows.front())).lightness();
    int firstGrey = -1;
    for (int x = frameX + 1; x < labels.width() && firstGrey < 0; ++x)
        for (int y : rows) {
            const QColor c(labels.pixel(x, y));
            const bool red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
            if (y < markerTop - 1 && !red && !black(x, y) && c.lightness() < background - 40) {
                firstGrey = x;
                break;
            }
        }
    ASSERT_GE(firstGrey, 0) << "no hour label on the scale";
    EXPECT_GT(firstGrey, markerRight + 1) << "the first label touches the frame or the marker";
}

TEST_F(DesktopMainEdit, TheTwentyFourHourScaleShowsItsHourLabelsBetweenTheMajors)
{
    // The next scale (Alt and the view letter), from the 10-hour scale to the 24-hour one.
    d.key(QStringLiteral("alt+x"));
    const QRect labels(at(QPoint(kGridLeft + 2, 44)), at(QPoint(kGridRight - 2, 58)));
    QImage band;
    // Six majors (every four hours) and the hour labels that fit between them.
    EXPECT_TRUE(Desktop::waitUntil([&] { return inkRuns(band = d.grab(labels)) >= 9; }, 30000))
        << "only " << inkRuns(band) << " labels on the scale";
    Desktop::save(d.waitForStill(main.frame), QStringLiteral("mainedit-24-hours"));
}

} // namespace
