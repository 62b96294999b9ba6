#pragma once
// The program's own start with nobody at the desk, for a child process that reports to its parent
// on standard output (the installed tree's first start, the start-up benches): one line a report,
// the first-use window answered OK, any other window refused and any question answered as Escape
// would answer it, each reported.
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "shell/startup/frmCreate.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <cstdio>

namespace startuptest {

// One line on standard output, flushed at once (the parent reads as the child goes).
inline void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A text on one line, so a report never spans two.
inline QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// "DIALOG <name>" for every modal window; the first-use window is answered OK, any other refused.
struct FirstUseOk final : forms::ModalService {
    int exec(QDialog& dialog) override
    {
        say(QStringLiteral("DIALOG ") + dialog.objectName());
        auto* create = dynamic_cast<PelmoraShell::frmCreate*>(&dialog);
        if (!create)
            return QDialog::Rejected;
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QApplication::processEvents();
        create->cmdOK->click();
        return dialog.result();
    }
};

// "MSGBOX <prompt>" for every message box, answered as Escape would answer it.
struct ReportingBoxes final : forms::MessageBoxService {
    int32_t show(const forms::MsgBoxRequest& request) override
    {
        say(QStringLiteral("MSGBOX ") + oneLine(request.prompt));
        return forms::msgBoxEscapeAnswer(request.buttonSet());
    }
};

} // namespace startuptest
