// The first start of a fresh machine for the installed tree's test: the program's own Main, with
// nobody at the desk, so the first-use window is answered OK and any other window or question is
// reported and refused. It runs from inside the installed program folder, under the name of the
// installed main program, so libraries and plug-ins come from there. One line each on stdout:
//   SHELL <file>          the PelmoraShell library in use
//   PLUGINS <folders>     where the class registry looks for modules
//   DIALOG <name>         a modal window shown
//   MSGBOX <prompt>       a question asked
//   ERROR <number> <text> a failure shown
//   READY <row labels>    the main window shows
//   ENDED <status>        start-up ended the program
// With --picture <file> the main window is saved there. Status 0 once the main window showed.
#include "platform/com/classregistry.h"
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "shell/tests/startup/unattended.h"
#include "timegrid/labellistctl.h"
#include "timegrid/tests/captions.h"

#include <QApplication>
#include <QStringList>

#include <dlfcn.h>
#include <memory>

using startuptest::FirstUseOk;
using startuptest::oneLine;
using startuptest::ReportingBoxes;
using startuptest::say;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(PelmoraShell::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--picture"));
    const QString picture = at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();

    Dl_info shell{};
    if (dladdr(reinterpret_cast<void*>(&PelmoraShell::Main), &shell) != 0 && shell.dli_fname)
        say(QStringLiteral("SHELL ") + QString::fromLocal8Bit(shell.dli_fname));
    say(QStringLiteral("PLUGINS ") + com::ClassRegistry::instance().pluginFolders().join(QLatin1Char(':')));

    forms::ScopedModalService modal(std::make_shared<FirstUseOk>());
    forms::ScopedMessageBoxService boxes(std::make_shared<ReportingBoxes>());
    PelmoraShell::ScopedErrorDisplay errors([](const com::ComError& e) {
        say(QStringLiteral("ERROR %1 %2").arg(e.number()).arg(oneLine(e.description())));
    });

    com::ClassRegistry::instance().loadModule(QStringLiteral("PelmoraShell"));
    PelmoraShell::Steps() = PelmoraShell::ProgramSteps();
    PelmoraShell::Main();
    auto* w = qobject_cast<PelmoraShell::frmMain*>(PelmoraShell::State().MainWindow.data());
    if (PelmoraShell::ProgramEnded() || !w || !w->isVisible()) {
        say(QStringLiteral("ENDED %1").arg(PelmoraShell::ProgramStatus()));
        return 3;
    }
    w->RefreshWindow(0, 0);
    const QStringList labels = VarnettaLib::testing::captions(*w->vnlMain);
    if (!picture.isEmpty() && !w->grab().save(picture))
        say(QStringLiteral("ERROR 0 the picture %1 was not saved").arg(picture));
    say(QStringLiteral("READY ") + labels.join(QLatin1Char('|')));
    w->close(); // the program's own way out: logout and the closing entry
    return 0;
}
