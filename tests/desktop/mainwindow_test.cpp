// The main window on the desktop: where it opens start after start, what a stored place or size
// that no screen can show gives, the pictures of its tool frame.
#include "tests/desktop/desktop.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

using DesktopMainWindow = DesktopTest;

// Sets values of the main window's section in the user's settings file, as an editor would.
bool setStored(const QString& userIni, const QList<std::pair<QString, QString>>& values)
{
    QFile f(userIni);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    for (const auto& [name, value] : values) {
        const QRegularExpression line(QStringLiteral("(?m)^") + QRegularExpression::escape(name) + QStringLiteral("=.*$"));
        if (!text.contains(line))
            return false;
        text.replace(line, name + QStringLiteral("=sz:") + value);
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text.toUtf8());
    return true;
}

TEST_F(DesktopMainWindow, FourStartsOpenTheFrameOnTheScreenInOnePlace)
{
    QList<QRect> frames;
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        Program* p = nullptr;
        Window w;
        ASSERT_TRUE(startMain(p, w));
        frames << w.frame;
        EXPECT_TRUE(d.screen().contains(w.frame)) << rectText(w.frame);
        Desktop::save(d.waitForStill(d.screen()), QStringLiteral("mainwindow-place-start-%1").arg(start));
        ASSERT_TRUE(d.quit(*p, w)) << p->output().toStdString();
    }
    for (const QRect& f : frames)
        EXPECT_EQ(f, frames.first()) << rectText(f) << " against " << rectText(frames.first());
}

TEST_F(DesktopMainWindow, StoredPlacesOffTheScreenAndBadSizesGiveAWindowOnTheScreen)
{
    {
        Program* p = nullptr;
        Window w;
        ASSERT_TRUE(startMain(p, w));
        ASSERT_TRUE(d.quit(*p, w));
    }
    const QString userIni = d.configHome() + QStringLiteral("/pelmora/user.ini");
    const struct {
        const char* name;
        QList<std::pair<QString, QString>> values;
    } cases[] = {
        {"far right and below", {{"Form.Left", "200000"}, {"Form.Top", "150000"}}},
        {"far left and above", {{"Form.Left", "-60000"}, {"Form.Top", "-30000"}}},
        {"above by a title bar", {{"Form.Left", "0"}, {"Form.Top", "-300"}}},
        {"huge and empty sizes", {{"Form.Width", "3.4E+38"}, {"Form.Height", "0"}}},
        {"sizes that are no number", {{"Form.Width", "NaN"}, {"Form.Height", "-1E+30"}}},
        {"larger than the screen", {{"Form.Left", "0"}, {"Form.Top", "0"}, {"Form.Width", "60000"}, {"Form.Height", "45000"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setStored(userIni, c.values));
        Program* p = nullptr;
        Window w;
        ASSERT_TRUE(startMain(p, w));
        EXPECT_TRUE(d.screen().contains(w.frame)) << rectText(w.frame);
        EXPECT_GE(w.client.width(), 160) << rectText(w.client);
        EXPECT_GE(w.client.height(), 120) << rectText(w.client);
        Desktop::save(d.waitForStill(d.screen()), QStringLiteral("mainwindow-stored-%1").arg(++n));
        ASSERT_TRUE(d.quit(*p, w)) << p->output().toStdString();
    }
}

TEST_F(DesktopMainWindow, TheToolFrameShowsTheFiveMoveButtons)
{
    Program* p = nullptr;
    Window w;
    ASSERT_TRUE(startMain(p, w));
    // The tool frame is the strip at the top right of the window, beside the tabs.
    const QRect strip(w.client.x() + w.client.width() / 2, w.client.y(), w.client.width() / 2, 40);
    std::vector<QImage> pictures;
    for (int id = 101; id <= 105; ++id) {
        pictures.push_back(readPng(sourceDir() + QStringLiteral("/data/resources/bitmap/%1.png").arg(id)));
        ASSERT_FALSE(pictures.back().isNull()) << id;
    }
    // Left to right, each button beside the one before (one arrow also lies within the double
    // arrow); the first of them missing, or -1 when all are there.
    const auto missing = [&](const QImage& tools) {
        int previousX = -1;
        for (size_t i = 0; i < pictures.size(); ++i) {
            int x = -1;
            for (const QPoint& at : findPicture(tools, pictures[i]))
                if (at.x() >= previousX + pictures[i].width() && (x < 0 || at.x() < x))
                    x = at.x();
            if (x < 0)
                return 101 + int(i);
            previousX = x;
        }
        return -1;
    };
    // A busy machine paints the frame late: a still picture may be one from before the buttons.
    QImage tools;
    Desktop::waitUntil([&] { return missing(tools = d.waitForStill(strip)) < 0; }, 60000);
    Desktop::save(tools, QStringLiteral("mainwindow-tool-frame"));
    EXPECT_EQ(missing(tools), -1) << "that bitmap is not on the tool frame right of the one before";
    ASSERT_TRUE(d.quit(*p, w));
}

} // namespace
