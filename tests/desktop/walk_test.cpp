// One walk through the windows of the four programs on the desktop, as a user opens them: the main
// window, its tab menus and the dialogs they open, the activity, resource and activity type editors
// by double-click, the date box's calendar, then PelmoraConfig, TravinDB and Farrow (its usage
// and error messages). Each window's frame and each pop-up stays on the screen, a window of fixed size has no
// resize strip under it, and every window leaves a picture. The controls inside are the programs'
// own widgets, which the X server does not see: the offscreen suites walk those with CutControls.
#include "tests/desktop/desktop.h"
#include "tests/desktop/walk.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

// Client-area places of the fresh main window (800 x 600, one row for the first user).
constexpr int kTabY = 12;
constexpr QPoint kEmptyRowSpot{420, 75};
constexpr QPoint kFirstName{40, 75};
constexpr QPoint kFirstType{40, 586};

class DesktopWalk : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        // No system printer: the chart's dialog offers the "PDF file" device at once.
        d.setEnv(QStringLiteral("CUPS_SERVER"), d.runtimeDir() + QStringLiteral("/no-cups.sock"));
    }

    // The window passes the checks; its picture is saved under the walk's number.
    void look(const Window& w, const QString& name, std::optional<bool> fixed = std::nullopt)
    {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(windowProblems(d, w, fixed).join(QStringLiteral("; ")).toStdString(), "")
            << rectText(w.frame) << " on " << rectText(d.screen());
        Desktop::save(d.waitForStill(w.frame.intersected(d.screen())),
                      QStringLiteral("walk-%1-%2").arg(++shot, 2, 10, QLatin1Char('0')).arg(name));
    }

    // A pop-up on the screen whole; its picture saved.
    void lookPopup(const QRect& popup, const QString& name)
    {
        EXPECT_TRUE(d.screen().contains(popup)) << name.toStdString() << ": " << rectText(popup);
        Desktop::save(d.waitForStill(popup.intersected(d.screen())),
                      QStringLiteral("walk-%1-%2").arg(++shot, 2, 10, QLatin1Char('0')).arg(name));
    }

    // The tab's menu (a pop-up of several entries below the tab), then its entry by number.
    Window fromTab(const Window& main, Program& p, int tabX, int entry, const QString& name)
    {
            d.activate(main);
        const std::vector<QRect> before = d.popups();
        d.click(main.client.topLeft() + QPoint(tabX, kTabY));
        QRect menu;
        Desktop::waitUntil([&] {
            for (const QRect& r : d.popups())
                if (r.height() > 40 && std::find(before.begin(), before.end(), r) == before.end())
                    menu = r;
            return menu.isValid();
        });
        if (!menu.isValid())
            return Window();
        lookPopup(menu, name + QStringLiteral("-menu"));
        QString keys;
        for (int i = 0; i < entry; ++i)
            keys += QStringLiteral("Down ");
        d.key(keys + QStringLiteral("Return"));
        return d.waitForNewWindow(p.pid(), {main});
    }

    // Opens, checks, closes with Escape.
    void walkDialog(const Window& main, const QString& name, const std::function<Window()>& open,
                    std::optional<bool> fixed = std::nullopt)
    {
        SCOPED_TRACE(name.toStdString());
        Window w = open();
        ASSERT_TRUE(w.valid()) << d.describeWindows().toStdString();
        w = d.waitForSettled(w);
        look(w, name, fixed);
        // Escape goes to the window with the focus: under load the manager may hand it over late.
        bool gone = false;
        for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
            d.activate(w);
            d.key(QStringLiteral("Escape"));
            gone = d.waitForWindowGone(w.id, 20000);
        }
        EXPECT_TRUE(gone);
        // A dialog closed leaves the main window as it was.
        d.activate(main);
    }

    // A program of the build folder up to its first window.
    Window startTool(const QString& program, Program** out, const QStringList& args = {})
    {
        Program& p = d.start(binDir() + QLatin1Char('/') + program, args);
        *out = &p;
        return d.waitForNewWindow(p.pid(), {});
    }

    int shot = 0;
};

TEST_F(DesktopWalk, EveryWindowAndPopUpOfTheFourProgramsIsOnTheScreen)
{
    Program* p = nullptr;
    Window main;
    ASSERT_TRUE(startMain(p, main));
    ASSERT_TRUE(d.activate(main));
    look(main, QStringLiteral("main"), false);

    // The tab strip: Groups, Resources, Activities, View, Tools.
    const auto at = [&](QPoint client) { return main.client.topLeft() + client; };
    walkDialog(main, QStringLiteral("groups-add"), [&] { return fromTab(main, *p, 31, 1, QStringLiteral("groups")); });
    walkDialog(main, QStringLiteral("resources-add"),
               [&] { return fromTab(main, *p, 110, 1, QStringLiteral("resources")); });
    walkDialog(main, QStringLiteral("activities-add"),
               [&] { return fromTab(main, *p, 192, 1, QStringLiteral("activities")); });
    walkDialog(main, QStringLiteral("tools-search"), [&] { return fromTab(main, *p, 311, 1, QStringLiteral("tools")); },
               false);
    walkDialog(main, QStringLiteral("tools-print"), [&] { return fromTab(main, *p, 311, 2, QStringLiteral("tools")); },
               true);
    walkDialog(main, QStringLiteral("tools-options"),
               [&] { return fromTab(main, *p, 311, 3, QStringLiteral("tools")); });
    {
        // The View menu opens no window: its pop-up alone.
        SCOPED_TRACE("view");
        d.activate(main);
        const std::vector<QRect> before = d.popups();
        d.click(at(QPoint(258, kTabY)));
        QRect menu;
        EXPECT_TRUE(Desktop::waitUntil([&] {
            for (const QRect& r : d.popups())
                if (r.height() > 40 && std::find(before.begin(), before.end(), r) == before.end())
                    menu = r;
            return menu.isValid();
        }));
        if (menu.isValid())
            lookPopup(menu, QStringLiteral("view-menu"));
        d.key(QStringLiteral("Escape"));
        Desktop::waitUntil([&] { return d.popups().size() <= before.size(); }, 30000);
    }

    // Double-clicks: a free spot of a row (a new activity), the row's name, the activity type.
    walkDialog(main, QStringLiteral("activity"), [&] {
        d.doubleClick(at(kEmptyRowSpot));
        return d.waitForNewWindow(p->pid(), {main});
    });
    walkDialog(main, QStringLiteral("resource"), [&] {
        d.doubleClick(at(kFirstName));
        return d.waitForNewWindow(p->pid(), {main});
    });
    walkDialog(main, QStringLiteral("activity-type"), [&] {
        d.doubleClick(at(kFirstType));
        return d.waitForNewWindow(p->pid(), {main});
    });

    {
        // The date box's calendar, from its arrow at the window's right edge.
        SCOPED_TRACE("date pop-up");
        d.activate(main);
        const std::vector<QRect> before = d.popups();
        d.click(at(QPoint(main.client.width() - 8, 10)));
        QRect calendar;
        EXPECT_TRUE(Desktop::waitUntil([&] {
            for (const QRect& r : d.popups())
                if (r.height() > 100 && std::find(before.begin(), before.end(), r) == before.end())
                    calendar = r;
            return calendar.isValid();
        })) << d.describeWindows().toStdString();
        if (calendar.isValid())
            lookPopup(calendar, QStringLiteral("date-popup"));
        Desktop::save(d.waitForStill(d.screen()),
                      QStringLiteral("walk-%1-date-popup-screen").arg(++shot, 2, 10, QLatin1Char('0')));
        d.key(QStringLiteral("Escape"));
        Desktop::waitUntil([&] { return d.popups().size() <= before.size(); }, 30000);
    }
    ASSERT_TRUE(d.quit(*p, d.refresh(main))) << p->output().toStdString();

    // PelmoraConfig on the installation the first start made.
    {
        SCOPED_TRACE("PelmoraConfig");
        Program* config = nullptr;
        Window w = startTool(QStringLiteral("PelmoraConfig"), &config);
        ASSERT_TRUE(w.valid()) << d.describeWindows().toStdString() << config->output().toStdString();
        w = d.waitForSettled(w);
        look(w, QStringLiteral("pelmoraconfig"));
        ASSERT_TRUE(d.activate(w));
        d.key(QStringLiteral("alt+F4"));
        EXPECT_TRUE(config->waitForExit(30000)) << d.describeWindows().toStdString();
    }
    // TravinDB, the database tester.
    {
        SCOPED_TRACE("TravinDB");
        Program* tester = nullptr;
        Window w = startTool(QStringLiteral("TravinDB"), &tester);
        ASSERT_TRUE(w.valid()) << d.describeWindows().toStdString() << tester->output().toStdString();
        w = d.waitForSettled(w);
        look(w, QStringLiteral("travindb"));
        ASSERT_TRUE(d.activate(w));
        d.key(QStringLiteral("alt+F4"));
        EXPECT_TRUE(tester->waitForExit(30000)) << d.describeWindows().toStdString();
    }
    // Farrow keeps its own window hidden; what it shows are its messages: the usage for an option
    // it does not know, and the error for a document that cannot be opened (-g: tell every result).
    const struct {
        const char* name;
        QStringList args;
    } farrowRuns[] = {{"farrow-usage", {QStringLiteral("-?")}},
                      {"farrow-error", {QStringLiteral("-g"), d.home() + QStringLiteral("/missing.txt")}}};
    for (const auto& run : farrowRuns) {
        SCOPED_TRACE(run.name);
        Program* farrow = nullptr;
        Window w = startTool(QStringLiteral("Farrow"), &farrow, run.args);
        ASSERT_TRUE(w.valid()) << d.describeWindows().toStdString() << farrow->output().toStdString();
        w = d.waitForSettled(w);
        look(w, QString::fromLatin1(run.name));
        ASSERT_TRUE(d.activate(w));
        d.key(QStringLiteral("Return"));
        EXPECT_TRUE(farrow->waitForExit(30000)) << d.describeWindows().toStdString();
    }
}

} // namespace
