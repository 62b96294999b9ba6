/*
 * Turns a numeric message-box style into a question and the user's click back into an answer
 * number. MsgBox fills a request and gives it to the installed service or the Qt default. The Qt
 * service builds its buttons from msgBoxAnswers and reads the click against the same list, so both
 * directions share one order and one mapping through qtButton.
 */
#include "forms/msgbox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace forms {

namespace {

std::shared_ptr<MessageBoxService>& installed()
{
    static std::shared_ptr<MessageBoxService> service;
    return service;
}

// Covers each answer msgBoxAnswers can list; other numbers give NoButton.
QMessageBox::StandardButton qtButton(int32_t answer)
{
    switch (answer) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// Expects the icon bits already masked out, as request.icon() does; a whole style word with other
// bits set would match no case.
QMessageBox::Icon qtIcon(int32_t icon)
{
    switch (icon) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

QList<int32_t> msgBoxAnswers(int32_t buttonSet)
{
    switch (buttonSet) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    // vbOKOnly and unknown sets land here, so the list is never empty, which first() in
    // msgBoxEscapeAnswer depends on.
    default: return {vbOK};
    }
}

int32_t msgBoxEscapeAnswer(int32_t buttonSet)
{
    const QList<int32_t> answers = msgBoxAnswers(buttonSet);
    if (answers.contains(vbCancel))
        return vbCancel;
    if (answers.contains(vbNo))
        return vbNo;
    // Reached by the OK set and by vbAbortRetryIgnore, which gives vbAbort.
    return answers.first();
}

MessageBoxService::~MessageBoxService() = default;

int32_t QtMessageBoxService::show(const MsgBoxRequest& request)
{
    QMessageBox box(request.owner);
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setIcon(qtIcon(request.icon()));
    box.setWindowTitle(request.title.isEmpty() ? QGuiApplication::applicationDisplayName() : request.title);
    box.setText(request.prompt);
    box.setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
    // A style of 292 (4 + 32 + 256) splits into the yes-or-no set, the question icon and default
    // index 1, so No is the default button.
    const QList<int32_t> answers = msgBoxAnswers(request.buttonSet());
    for (int32_t a : answers)
        box.addButton(qtButton(a));
    const int32_t def = request.defaultIndex();
    // The two style bits can hold 3, and a set may have fewer buttons than the index asks for; Qt
    // then keeps its own choice. The buttons must be added before this, because Qt looks the
    // default up among them.
    if (def < answers.size())
        box.setDefaultButton(qtButton(answers.at(def)));
    // Set explicitly so that Escape gives the same answer for a button set whatever Qt would pick
    // itself.
    box.setEscapeButton(box.button(qtButton(msgBoxEscapeAnswer(request.buttonSet()))));
    box.exec();
    for (int32_t a : answers)
        if (box.clickedButton() == box.button(qtButton(a)))
            return a;
    // Used when the clicked button matches none of the added ones.
    return msgBoxEscapeAnswer(request.buttonSet());
}

MessageBoxService& messageBoxService()
{
    static QtMessageBoxService qt;
    if (installed())
        return *installed();
    return qt;
}

std::shared_ptr<MessageBoxService> setMessageBoxService(std::shared_ptr<MessageBoxService> service)
{
    // The old service is moved out before the slot is overwritten, so it survives for the caller
    // to restore.
    std::shared_ptr<MessageBoxService> previous = std::move(installed());
    installed() = std::move(service);
    return previous;
}

ScopedMessageBoxService::ScopedMessageBoxService(std::shared_ptr<MessageBoxService> service)
    : m_previous(setMessageBoxService(std::move(service)))
{
}

ScopedMessageBoxService::~ScopedMessageBoxService()
{
    // Nested scopes must end in reverse order, or an older service would replace a newer one.
    setMessageBoxService(std::move(m_previous));
}

int32_t MsgBox(const QString& Prompt, int32_t Buttons, const QString& Title, QWidget* Owner)
{
    MsgBoxRequest request;
    // The style word travels whole; the service splits it through the request's accessors.
    request.prompt = Prompt;
    request.buttons = Buttons;
    request.title = Title;
    request.owner = Owner;
    return messageBoxService().show(request);
}

} // namespace forms
