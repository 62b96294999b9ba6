#pragma once
// Test support for windows and dialogs: the application, the pictures every window test saves,
// and a print dialog that answers from a script.
#include "forms/printdialog.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace forms::testing {

// A QApplication for the process, with Fusion, a pinned font and no animations, so pictures and
// sizes do not depend on the desktop.
void EnsureApplication();

// Saves the window as build/bin/screens/<name>.png; answers the file's path.
QString SavePicture(QWidget* window, const QString& name);

// What a user would see cut in a window, one line each ("txtSelect: touches the right edge"): a
// visible control that reaches or crosses its window's edge (an input box or button needs a free
// pixel beside its border; a list, a frame or a label may span the window), a caption wider than
// its label, button or check box, and a table whose columns run past its view. Empty when whole.
QStringList CutControls(const QWidget& window);

// A print dialog that answers from a script: each call takes the next answer; an answer edits the
// settings and says whether the user confirmed. An unscripted call fails the test and cancels.
class ScriptedPrintDialog : public PrintDialogService {
public:
    using Answer = std::function<bool(printer::PrinterSettings&)>;
    struct Call {
        QWidget* owner;
        printer::PrinterSettings given;
        int32_t flags;
    };

    ScriptedPrintDialog();
    ~ScriptedPrintDialog() override;

    void answer(Answer a) { m_answers.push_back(std::move(a)); }
    // Confirms with the settings as given.
    void confirm();
    void cancel();
    // Confirms after choosing another device and settings.
    void choose(const printer::PrinterSettings& chosen);

    bool Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags) override;
    const std::vector<Call>& calls() const { return m_calls; }

private:
    std::deque<Answer> m_answers;
    std::vector<Call> m_calls;
    ScopedPrintDialogService m_scope;
};

} // namespace forms::testing
