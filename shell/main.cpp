// Pelmora, the main program: a QApplication that stays up without windows (only AppStop ends it),
// the program's classes registered, Main, then the event loop.
#include "platform/com/classregistry.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(PelmoraShell::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    com::ClassRegistry::instance().loadModule(QStringLiteral("PelmoraShell"));
    PelmoraShell::Steps() = PelmoraShell::ProgramSteps();
    PelmoraShell::EndOnTerminationSignals();
    PelmoraShell::Main();
    if (!PelmoraShell::ProgramEnded())
        app.exec();
    return PelmoraShell::ProgramEnded() ? PelmoraShell::ProgramStatus() : 0;
}
