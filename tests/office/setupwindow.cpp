// The administrator at the setup window: the program's own Main up to its main window, then its
// setup window (the menu's Setup) once for each step asked, in order, answered as the
// administrator does: log in with the administrator password (empty on a new database), then
// Backup or Restore (the question answered Yes), then Close. One line on standard output per thing seen:
//   READY                  the main window shows
//   MSGBOX <prompt>        a question (answered Yes)
//   ERROR <number> <text>  a failure the program showed
//   DONE <backup|restore>  the button was pressed and the window closed
// Status: 0 when done without an error, 1 after an error, 3 when start-up ended.
//   office_setupwindow [--backup] [--restore]
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "platform/com/classregistry.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/frmSetup.h"
#include "shell/startup/startup.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace {

int errors = 0;

void say(QString line)
{
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

struct YesBoxes final : forms::MessageBoxService {
    int32_t show(const forms::MsgBoxRequest& request) override
    {
        say(QStringLiteral("MSGBOX ") + request.prompt);
        const QList<int32_t> answers = forms::msgBoxAnswers(request.buttonSet());
        return answers.contains(forms::vbYes) ? forms::vbYes : answers.value(0, forms::vbOK);
    }
};

struct SetupAnswer final : forms::ModalService {
    bool restore = false;
    int exec(QDialog& dialog) override
    {
        auto* setup = dynamic_cast<PelmoraShell::frmSetup*>(&dialog);
        if (!setup)
            return QDialog::Rejected;
        dialog.show();
        setup->txtPassword[0]->setText(QString());
        setup->cmdLogin->click();
        QPushButton* button = restore ? setup->cmdRestore : setup->cmdBackup;
        if (!button->isVisible()) {
            say(QStringLiteral("ERROR 0 the button is not offered on the tab ") + setup->CurrentTab());
            ++errors;
        } else {
            button->click();
        }
        setup->cmdClose->click();
        say(QStringLiteral("DONE ") + (restore ? QStringLiteral("restore") : QStringLiteral("backup")));
        return QDialog::Accepted;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(PelmoraShell::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    forms::ScopedMessageBoxService boxes(std::make_shared<YesBoxes>());
    auto setup = std::make_shared<SetupAnswer>();
    forms::ScopedModalService modal(setup);
    PelmoraShell::ScopedErrorDisplay shown([](const com::ComError& e) {
        say(QStringLiteral("ERROR %1 %2").arg(e.number()).arg(e.description()));
        ++errors;
    });

    com::ClassRegistry::instance().loadModule(QStringLiteral("PelmoraShell"));
    PelmoraShell::Steps() = PelmoraShell::ProgramSteps();
    PelmoraShell::Main();
    auto* w = qobject_cast<PelmoraShell::frmMain*>(PelmoraShell::State().MainWindow.data());
    if (PelmoraShell::ProgramEnded() || !w) {
        say(QStringLiteral("ENDED %1").arg(PelmoraShell::ProgramStatus()));
        return 3;
    }
    say(QStringLiteral("READY"));
    for (const QString& step : app.arguments().mid(1)) {
        setup->restore = step == QStringLiteral("--restore");
        QApplication::setActiveWindow(w);
        w->mnuSetup->trigger();
    }
    w->close(); // the program's own way out: logout and the closing entry
    return errors == 0 ? 0 : 1;
}
