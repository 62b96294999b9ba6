/*
 * Carries out a move or copy of events that the command already describes, with at most one
 * question to the user. OwnReady prepares the command and sets its UpdateAll, the first show
 * queues run, and run has the host execute the command and then report done. The command must
 * therefore be set before Ready is called.
 */
#include "dialogs/events/ctlMoveEvents.h"

#include "forms/msgbox.h"

#include <QShowEvent>

namespace PelmoraDlg {

ctlMoveEvents::ctlMoveEvents() : DialogControlOf(4800, 930)
{
    lblPromptWait = Add<QLabel>(QStringLiteral("lblPromptWait"), 120, 120, 4575, 615);
    lblPromptWait->setText(QStringLiteral("25510"));
    lblPromptWait->setWordWrap(true);
}

QString ctlMoveEvents::Name()
{
    auto cmd = Cmnd();
    const bool move = cmd && cmd->Operation() == TravinLib::ecoUpdate;
    return EnsureLibraryResources()->GetString(move ? 25500 : 25501);
}

bool ctlMoveEvents::OwnReady()
{
    auto cmd = Cmnd();
    const int32_t op = cmd->Operation();
    bool answer = false;
    {
        // The inner block drops the transaction object before the message box below can open and
        // wait for the user.
        auto xact = Root()->StartTransaction(false, QStringLiteral("ctlMoveEvents.Prepare"));
        if (op == TravinLib::ecoUpdate || op == TravinLib::ecoCopy)
            answer = cmd->Prepare();
        xact->Done(false, false);
    }
    bool all = false;
    // With NameCount() 3 and N0 equal to N1, an update asks: Yes gives UpdateAll true, No gives
    // false, and Cancel makes Ready answer false.
    if (answer && cmd->NameCount() > 1 && op == TravinLib::ecoUpdate && cmd->N0 == cmd->N1) {
        auto res = EnsureLibraryResources();
        switch (forms::MsgBox(res->GetString(25502), forms::vbYesNoCancel | forms::vbQuestion, res->GetString(25500),
                              this)) {
        case forms::vbYes:
            all = true;
            break;
        case forms::vbNo:
            break;
        default:
            answer = false;
            break;
        }
    }
    cmd->UpdateAll = all;
    return answer;
}

void ctlMoveEvents::showEvent(QShowEvent* event)
{
    DialogControlOf::showEvent(event);
    // Queued after the first show, in place of the focus, which an offscreen platform or a window
    // manager may never give; a second show never runs the command again.
    if (m_queued || !Cmnd())
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &ctlMoveEvents::run, Qt::QueuedConnection);
}

void ctlMoveEvents::run()
{
    bool failed = false;
    Trapped([&] {
        repaint();
        bool answer = false;
        try {
            answer = Events().Execute(Cmnd()->Command());
        } catch (...) {
            failed = true;
            throw;
        }
        Events().RaiseDone(!answer);
    });
    // Trapped has handed the error to the host by now, so the host hears of the failure before it
    // is told to close.
    if (failed)
        Events().RaiseDone(true);
}

} // namespace PelmoraDlg
