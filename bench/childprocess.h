#pragma once
// What the benches that time whole processes share: the clock the parent and its children agree
// on, a child's one-line reports on standard output, and, for children that run the program
// itself, the answers to the first start's window and to any message box.
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "shell/startup/frmCreate.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace pelmorabench {

inline int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The first start only: the first-use window is answered OK. Nothing else may ask anything.
struct FirstUseOk final : forms::ModalService {
    int exec(QDialog& dialog) override
    {
        auto* create = dynamic_cast<PelmoraShell::frmCreate*>(&dialog);
        say(QStringLiteral("DIALOG ") + dialog.objectName());
        if (!create)
            return QDialog::Rejected;
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QApplication::processEvents();
        create->cmdOK->click();
        return dialog.result();
    }
};

// A message box is reported and answered as Escape would answer it.
struct ReportingBoxes final : forms::MessageBoxService {
    int32_t show(const forms::MsgBoxRequest& request) override
    {
        say(QStringLiteral("MSGBOX ") + request.prompt);
        return forms::msgBoxEscapeAnswer(request.buttonSet());
    }
};

} // namespace pelmorabench
