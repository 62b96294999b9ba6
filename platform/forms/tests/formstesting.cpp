/*
 * Gives form tests an application with a fixed look, saves pictures of windows and answers print
 * dialogs from a queue. A test queues answers with confirm, cancel or choose; each later call of
 * Choose records its arguments and uses up the front answer. A missing answer fails the test at
 * the call, an unused one when the script is destroyed.
 */
#include "platform/forms/tests/formstesting.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace forms::testing {

void EnsureApplication()
{
    // A process can have only one QApplication, so repeated calls must do nothing.
    if (qApp)
        return;
    // QApplication keeps referring to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "pelmora_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
}

QString SavePicture(QWidget* window, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool saved = window->grab().save(path);
    EXPECT_TRUE(saved) << path.toStdString();
    return path;
}

ScriptedPrintDialog::ScriptedPrintDialog() : m_scope(*this) {}

ScriptedPrintDialog::~ScriptedPrintDialog()
{
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " scripted print dialog answer(s) not used";
}

void ScriptedPrintDialog::confirm()
{
    answer([](printer::PrinterSettings&) { return true; });
}

void ScriptedPrintDialog::cancel()
{
    answer([](printer::PrinterSettings&) { return false; });
}

void ScriptedPrintDialog::choose(const printer::PrinterSettings& chosen)
{
    answer([chosen](printer::PrinterSettings& s) {
        s = chosen;
        return true;
    });
}

bool ScriptedPrintDialog::Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags)
{
    // Recorded before the queue is checked, so an unexpected dialog appears in m_calls too.
    m_calls.push_back({owner, inOut, flags});
    if (m_answers.empty()) {
        ADD_FAILURE() << "print dialog shown without a scripted answer";
        return false;
    }
    Answer a = std::move(m_answers.front());
    m_answers.pop_front();
    // The answer edits a copy, so cancelling leaves the caller's settings untouched.
    printer::PrinterSettings edited = inOut;
    const bool confirmed = a(edited);
    if (confirmed)
        inOut = edited;
    return confirmed;
}

} // namespace forms::testing
