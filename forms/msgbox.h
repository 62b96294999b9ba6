#pragma once
// Message boxes: VB's MsgBox with its button, icon and answer numbers. Every box goes through the
// installed MessageBoxService; the default shows a QMessageBox and waits for the user. Tests
// install a scripted service (forms/tests/msgboxscript.h) that answers at once and
// records what was asked, so no test ever waits on a box.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace forms {

// Buttons (low 4 bits), icon (next 4), default button; the values VB gives them.
enum VbMsgBoxStyle : int32_t {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbApplicationModal = 0,
    vbSystemModal = 4096,
};

// The answers.
enum VbMsgBoxResult : int32_t {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// One question as the service receives it.
struct MsgBoxRequest {
    QString prompt;
    int32_t buttons = vbOKOnly; // the whole style word
    QString title;              // as given; the service puts the application's name in for ""
    QWidget* owner = nullptr;

    int32_t buttonSet() const { return buttons & 0x0F; }
    int32_t icon() const { return buttons & 0xF0; }
    // 0, 1 or 2: which button is the default.
    int32_t defaultIndex() const { return (buttons >> 8) & 0x03; }
};

// The answers a button set can give, in button order (vbOKOnly: {vbOK}).
QList<int32_t> msgBoxAnswers(int32_t buttonSet);
// The answer of Escape or closing the box: Cancel where the set has it, else No (the
// yes-or-no set), else the only or first button.
int32_t msgBoxEscapeAnswer(int32_t buttonSet);

class MessageBoxService {
public:
    virtual ~MessageBoxService();
    // Shows the question and returns one of VbMsgBoxResult.
    virtual int32_t show(const MsgBoxRequest& request) = 0;
};

// The default: a QMessageBox, modal to its owner (application-modal without one).
class QtMessageBoxService final : public MessageBoxService {
public:
    int32_t show(const MsgBoxRequest& request) override;
};

// The service in use; the Qt one unless another was installed.
MessageBoxService& messageBoxService();
// Installs a service for the whole process (nullptr: back to the Qt one); returns the previous.
std::shared_ptr<MessageBoxService> setMessageBoxService(std::shared_ptr<MessageBoxService> service);

// Installs a service while it lives, then puts the previous one back.
class ScopedMessageBoxService {
public:
    explicit ScopedMessageBoxService(std::shared_ptr<MessageBoxService> service);
    ~ScopedMessageBoxService();
    ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
    ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

private:
    std::shared_ptr<MessageBoxService> m_previous;
};

// MsgBox(Prompt, Buttons, Title, Owner): asks the installed service; returns the answer.
int32_t MsgBox(const QString& Prompt, int32_t Buttons = vbOKOnly, const QString& Title = QString(),
               QWidget* Owner = nullptr);

} // namespace forms
