// The dialog host on the desktop: a dialog opens again where it was closed, and a stored place
// that no screen shows brings it back onto the screen.
#include "tests/desktop/desktop.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

using DesktopDialogHost = DesktopTest;

// Groups > Add... from the main window's tab strip; the dialog host's window.
Window openAddGroup(Desktop& d, const Window& main, Program& p)
{
    d.activate(main);
    d.click(main.client.topLeft() + QPoint(30, 12));
    // The tab's menu: a pop-up of several entries (the tab's tool tip is one line).
    const bool menu = Desktop::waitUntil([&] {
        for (const QRect& r : d.popups())
            if (r.height() > 60)
                return true;
        return false;
    });
    if (!menu)
        return Window();
    d.key(QStringLiteral("Down Return"));
    return d.waitForNewWindow(p.pid(), {main});
}

// Sets Left and Top of the section of the dialog class in the user's settings file.
bool storePlace(const QString& userIni, const QString& dialogClass, const QString& left, const QString& top)
{
    QFile f(userIni);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    bool inSection = false;
    int changed = 0;
    for (QString& line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            inSection = line.contains(dialogClass, Qt::CaseInsensitive);
        else if (inSection && line.startsWith(QStringLiteral("Left=")))
            line = QStringLiteral("Left=sz:") + left, ++changed;
        else if (inSection && line.startsWith(QStringLiteral("Top=")))
            line = QStringLiteral("Top=sz:") + top, ++changed;
    }
    if (changed != 2 || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(lines.join(QLatin1Char('\n')).toUtf8());
    return true;
}

TEST_F(DesktopDialogHost, ADialogOpensWhereItWasClosedAndAPlaceOffTheScreenComesBack)
{
    Program* p = nullptr;
    Window main;
    ASSERT_TRUE(startMain(p, main));

    Window dialog = openAddGroup(d, main, *p);
    ASSERT_TRUE(dialog.valid()) << d.describeWindows().toStdString();
    dialog = d.waitForSettled(dialog);
    EXPECT_TRUE(d.screen().contains(dialog.frame)) << rectText(dialog.frame);
    Desktop::save(d.grab(dialog), QStringLiteral("dialoghost-01-add-group"));
    const QRect first = dialog.frame;
    d.key(QStringLiteral("Escape"));
    ASSERT_TRUE(d.waitForWindowGone(dialog.id));

    dialog = openAddGroup(d, main, *p);
    ASSERT_TRUE(dialog.valid()) << d.describeWindows().toStdString();
    dialog = d.waitForSettled(dialog);
    EXPECT_EQ(dialog.frame, first) << rectText(dialog.frame) << " against " << rectText(first);
    d.key(QStringLiteral("Escape"));
    ASSERT_TRUE(d.waitForWindowGone(dialog.id));

    const QString userIni = d.configHome() + QStringLiteral("/pelmora/user.ini");
    const struct {
        const char* left;
        const char* top;
    } places[] = {{"300000", "250000"}, {"-90000", "-60000"}, {"0", "-600"}, {"1E+30", "NaN"}};
    int n = 1;
    for (const auto& place : places) {
        SCOPED_TRACE(place.left);
        ASSERT_TRUE(storePlace(userIni, QStringLiteral("PelmoraDlg.ctlEditGroups"), QString::fromLatin1(place.left),
                               QString::fromLatin1(place.top)));
        dialog = openAddGroup(d, main, *p);
        ASSERT_TRUE(dialog.valid()) << d.describeWindows().toStdString();
        dialog = d.waitForSettled(dialog);
        EXPECT_TRUE(d.screen().contains(dialog.frame)) << rectText(dialog.frame);
        Desktop::save(d.grab(), QStringLiteral("dialoghost-%1-stored-off-screen").arg(++n, 2, 10, QLatin1Char('0')));
        d.key(QStringLiteral("Escape"));
        ASSERT_TRUE(d.waitForWindowGone(dialog.id));
    }
    ASSERT_TRUE(d.quit(*p, main));
}

} // namespace
