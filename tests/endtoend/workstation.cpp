// A second workstation for the whole-program tests: the program's own Main under the login given,
// with machine settings, user settings and an instance socket of its own (the environment says
// where), so the single-instance check sees another installation. Its main window counts as the
// active one, as on the desk of someone working in it. What it sees goes to stdout, one line each:
//   READY <names of the group shown, separated by |>   the main window shows
//   ERROR <number> <text>                              a failure the program showed
//   MSGBOX <prompt>                                    a question the program asked (answered as Escape)
//   DELETE <true|false>                                the deletion asked for by --delete-group
//   SENT <dialog>                                      the phone message of --message-to was taken
//   SEEN                                               a row label holding --watch appeared
// Status: 0 when seen, 2 when not seen within --timeout seconds, 3 when start-up ended.
#include "platform/com/classregistry.h"
#include "forms/formlist.h"
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "platform/win32/names.h"
#include "shell/commands/clsCommands.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "timegrid/labellistctl.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/tests/captions.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// Nobody sits at this workstation: every question is reported and answered as Escape would.
struct ReportingBoxes final : forms::MessageBoxService {
    int32_t show(const forms::MsgBoxRequest& request) override
    {
        say(QStringLiteral("MSGBOX ") + oneLine(request.prompt));
        return forms::msgBoxEscapeAnswer(request.buttonSet());
    }
};

// Rejects every dialog, except the phone message dialog while a message is to be taken: its
// fields are typed in and OK pressed, as at a colleague's desk.
struct ReportingModal final : forms::ModalService {
    QString contact, about;
    int exec(QDialog& dialog) override
    {
        say(QStringLiteral("DIALOG ") + dialog.objectName());
        auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("txtAbout"));
        auto* from = dialog.findChild<QLineEdit*>(QStringLiteral("txtContact"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOk"));
        if (about.isEmpty() || !text || !from || !ok)
            return QDialog::Rejected;
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QTest::keyClicks(from, contact);
        QTest::keyClicks(text, about);
        about.clear();
        QTest::mouseClick(ok, Qt::LeftButton);
        say(QStringLiteral("SENT ") + dialog.windowTitle());
        return dialog.result();
    }
};

// A click of the right button on a row label (1 = the first row).
void rightClickLabel(VarnettaLib::LabelListCtl& list, int32_t index)
{
    const VarnettaLib::ScreenMetrics& m = VarnettaLib::ScreenMetrics::current();
    const QPoint at(static_cast<int>(list.ColWidth() / 2 / m.TwipsPerPixelX),
                    static_cast<int>((static_cast<float>(index - list.TopLabel()) + 0.5f) * list.RowHeight() /
                                     m.TwipsPerPixelY));
    QTest::mouseClick(&list, Qt::RightButton, {}, at);
}

QStringList rowLabels(PelmoraShell::frmMain& w)
{
    return VarnettaLib::testing::captions(*w.vnlMain);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(PelmoraShell::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser args;
    args.addOption({QStringLiteral("login"), QStringLiteral("login name"), QStringLiteral("name")});
    args.addOption({QStringLiteral("watch"), QStringLiteral("row label to wait for"), QStringLiteral("text")});
    args.addOption({QStringLiteral("delete-group"), QStringLiteral("group to try to delete"), QStringLiteral("id")});
    args.addOption({QStringLiteral("message-to"), QStringLiteral("row label to take a phone message for"),
                    QStringLiteral("text")});
    args.addOption({QStringLiteral("about"), QStringLiteral("the message's text"), QStringLiteral("text")});
    args.addOption({QStringLiteral("timeout"), QStringLiteral("seconds"), QStringLiteral("s"), QStringLiteral("60")});
    args.process(app);

    win32::ScopedLoginName login(args.value(QStringLiteral("login")));
    forms::ScopedMessageBoxService boxes(std::make_shared<ReportingBoxes>());
    auto dialogs = std::make_shared<ReportingModal>();
    forms::ScopedModalService modal(dialogs);
    PelmoraShell::ScopedErrorDisplay errors([](const com::ComError& e) {
        say(QStringLiteral("ERROR %1 %2").arg(e.number()).arg(oneLine(e.description())));
    });

    com::ClassRegistry::instance().loadModule(QStringLiteral("PelmoraShell"));
    PelmoraShell::Steps() = PelmoraShell::ProgramSteps();
    PelmoraShell::Main();
    auto* w = qobject_cast<PelmoraShell::frmMain*>(PelmoraShell::State().MainWindow.data());
    if (PelmoraShell::ProgramEnded() || !w) {
        say(QStringLiteral("ENDED %1").arg(PelmoraShell::ProgramStatus()));
        return 3;
    }
    forms::ScopedActiveForm active(w);
    say(QStringLiteral("READY ") + rowLabels(*w).join(QLatin1Char('|')));

    if (args.isSet(QStringLiteral("delete-group"))) {
        PelmoraShell::clsCommands commands;
        const int32_t id = args.value(QStringLiteral("delete-group")).toInt();
        bool done = false;
        PelmoraShell::Guarded([&] { done = PelmoraShell::State().Executor->Execute(commands.DeleteGroup(id)); });
        say(QStringLiteral("DELETE ") + (done ? QStringLiteral("true") : QStringLiteral("false")));
    }

    if (args.isSet(QStringLiteral("message-to"))) {
        const int32_t row = static_cast<int32_t>(rowLabels(*w).indexOf(args.value(QStringLiteral("message-to")))) + 1;
        if (row < 1) {
            say(QStringLiteral("NOROW ") + args.value(QStringLiteral("message-to")));
        } else {
            dialogs->contact = QStringLiteral("Bo Dahl");
            dialogs->about = args.value(QStringLiteral("about"));
            rightClickLabel(*w->vnlMain, row);
        }
    }

    const QString watch = args.value(QStringLiteral("watch"));
    const int timeoutMs = args.value(QStringLiteral("timeout")).toInt() * 1000;
    QElapsedTimer clock;
    clock.start();
    int status = 2;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!watch.isEmpty() && rowLabels(*w).contains(watch)) {
            say(QStringLiteral("SEEN"));
            status = 0;
        } else if (clock.elapsed() < timeoutMs && !PelmoraShell::ProgramEnded()) {
            return;
        } else {
            say(QStringLiteral("TIMEOUT ") + rowLabels(*w).join(QLatin1Char('|')));
        }
        look.stop();
        w->close(); // the program's own way out: logout and the closing entry
        QTimer::singleShot(0, &app, [&] { app.exit(status); });
    });
    look.start();
    app.exec();
    return status;
}
