#pragma once
// ctlMoveEvents: the dialog of MoveEvents. It shows only a waiting text: Ready prepares the
// command and asks, for a shared activity moved in time within its row, whether every name's
// row moves; once shown, it has the command run and closes.
#include "dialogs/events/MoveEvents.h"
#include "dialogs/frame/DialogControl.h"

#include <QLabel>

namespace PelmoraDlg {

class ctlMoveEvents : public DialogControlOf<MoveEvents> {
public:
    ctlMoveEvents();

    QString Name() override;
    bool Changed() override { return false; }

protected:
    int32_t TitleID() const override { return 25500; }
    bool OwnReady() override;
    void showEvent(QShowEvent* event) override;

private:
    void run();

    QLabel* lblPromptWait;
    bool m_queued = false;
};

} // namespace PelmoraDlg
