// The real program under the German pack on the desktop: the machine setting LCID 1031, a new
// start, the main window, the search report (Ctrl+S) with the stand-in printer "PDF-Datei", and
// its printer options, the toolkit's print dialog in German. The window titles come from the X
// server; the pictures show the texts inside.
#include "platform/registry/settingsstore.h"
#include "tests/desktop/desktop.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

using DesktopLanguages = DesktopTest;

// A text of a pack's table, as the file holds it.
QString packText(int lcid, int id)
{
    QFile f(sourceDir() + QStringLiteral("/languages/%1/strings.tsv").arg(lcid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = QString::number(id) + QLatin1Char('\t');
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).chopped(1);
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

TEST_F(DesktopLanguages, TheGermanPackNamesTheSearchReportAndItsFileDialog)
{
    // A first start makes the installation; the machine setting then picks the German pack.
    Program* p = nullptr;
    Window main;
    ASSERT_TRUE(startMain(p, main));
    ASSERT_TRUE(d.quit(*p, main)) << p->output().toStdString();
    registry::SettingsStore(d.configHome() + QStringLiteral("/pelmora/machine.ini"))
        .setNumber(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora"), QStringLiteral("LCID"), 1031);

    // A German user's machine: its dates are German too.
    d.setEnv(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    d.setEnv(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    ASSERT_TRUE(startMain(p, main));
    d.save(d.waitForStill(main.frame), QStringLiteral("languages-1031-01-main-window"));

    // Ctrl+S: the search report, titled in German.
    ASSERT_TRUE(d.activate(main));
    d.key(QStringLiteral("ctrl+s"));
    const Window search = d.waitForWindow(QStringLiteral("^") + QRegularExpression::escape(packText(1031, 26000)), p->pid());
    ASSERT_TRUE(search.valid()) << d.describeWindows().toStdString() << p->output().toStdString();
    d.save(d.waitForStill(search.frame), QStringLiteral("languages-1031-02-search-report"));

    // Its printer frame's options: the toolkit's print dialog, titled by Qt's German translation.
    ASSERT_TRUE(d.activate(search));
    d.key(QStringLiteral("alt+o"));
    const Window print = d.waitForWindow(QStringLiteral("^Drucken$"), p->pid());
    ASSERT_TRUE(print.valid()) << d.describeWindows().toStdString() << p->output().toStdString();
    d.save(d.waitForStill(print.frame), QStringLiteral("languages-1031-03-print-dialog"));
    d.key(QStringLiteral("Escape"));
    EXPECT_TRUE(d.waitForWindowGone(print.id));

    const Window searchAgain = d.refresh(search);
    if (searchAgain.valid() && d.activate(searchAgain)) {
        d.key(QStringLiteral("Escape"));
        d.waitForWindowGone(search.id);
    }
    EXPECT_TRUE(d.quit(*p, d.refresh(main))) << p->output().toStdString();
}

} // namespace
