#pragma once
// The main program's message window: one window with a picture, a message text, a prompt line,
// a trace line and two buttons, shown as one of three kinds: Error (the pending failure with its
// number and text), Confirm (a yes-or-no question) and Inform (a notice, modal with OK, or
// modeless without buttons while the program works on). The program has one default instance,
// whose window is loaded on first use and unloaded after each modal display; Trace and the
// answer survive unloading. Modal displays go through forms::ShowModal (forms/modal.h).
//
// Arguments are Variants holding a text or a string-table number (see TextOf). The window and
// each button count the close box and Escape as Cancel (No) when Cancel is shown, else as OK.
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace PelmoraShell {

// The window itself; frmMessage loads and unloads it.
class frmMessageWindow final : public QDialog {
public:
    explicit frmMessageWindow(bool* cancelFlag);

    QLabel* imgError;
    QPlainTextEdit* txtError;
    QLabel* lblPrompt;
    QLabel* lblTrace;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // Shows the icon of that number of the program's resources.
    void setPicture(int32_t IconID);
    // Places the buttons at the right edge, the visible ones only.
    void placeButtons();

    // Escape and the close box end the display with the answer set when it began.
    void reject() override;

private:
    bool* m_cancel;
};

class frmMessage {
public:
    // The program's default instance.
    static frmMessage& Default();

    // Shows the pending failure (ShellState::PendingError): caption 1000, or 1001 followed by the
    // text of Locus; the failure's text and number; the prompt 1005, or the text of Prompt with
    // Cancel shown. True when there was no pending failure (nothing is shown) or the user pressed
    // OK. Clears the pending failure and unloads the window. Only loading the window and its
    // picture raise; every later failing step is passed over.
    bool Error(const com::Variant& Locus = com::Variant(), const com::Variant& Prompt = com::Variant());
    // Asks a yes-or-no question; True for Yes. False also on any failure. Unloads the window.
    bool Confirm(const com::Variant& Question, const com::Variant& Title = com::Variant());
    // Shows a notice: modal with OK (then unloads the window), or modeless without buttons, shown
    // and painted before it returns and left open until Unload. Always False.
    bool Inform(const com::Variant& Question, bool Modal, const com::Variant& Title = com::Variant());

    // The trace line Error shows; empty unless a caller sets it.
    QString Trace() const { return m_trace; }
    void setTrace(const QString& NewTrace) { m_trace = NewTrace; }

    // The loaded window, or nullptr.
    frmMessageWindow* Window() const { return m_window.data(); }
    // Hides the window and lets it go; nothing when it is not loaded.
    void Unload();

    // The text of a value: a number, or text that IsNumeric takes, gives that text of the
    // program's resources (0 and Empty give ""); any other text is itself.
    static QString TextOf(const com::Variant& Value);
    // The message of a failure: an application error (0x80040000 to 0x8004FFFF) is reduced to
    // its string number; the description, or the table's text of the number, or text 1009 and
    // the number; then " (number)".
    static QString ErrorText(int32_t Number, const QString& Description);

private:
    frmMessageWindow& Load();

    QPointer<frmMessageWindow> m_window;
    QString m_trace;
    bool m_cancel = false;
};

} // namespace PelmoraShell
