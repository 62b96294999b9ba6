/*
 * Gives window tests a shared application, saved pictures, a layout check and a scripted print
 * dialog. The check walks the window's descendants, passes over those judged with another control,
 * and compares the rest with the window, with their ancestors and with their own text or columns.
 * The scripted dialog puts itself in force when constructed; its answers are queued first, then
 * taken one per call, and any left at its end fail the test. EnsureApplication must run before a
 * widget is created.
 */
#include "forms/tests/formstesting.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace forms::testing {

void EnsureApplication()
{
    // An application that already exists is kept as it is, with its own style and font.
    if (qApp)
        return;
    // QApplication holds on to argc and argv by reference, so they are static; the application
    // itself is left alive until the process ends.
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
    // grab() renders the widget even when it is not on screen. A failed save fails the test
    // without stopping it, and an existing picture of the same name is overwritten.
    const bool saved = window->grab().save(path);
    EXPECT_TRUE(saved) << path.toStdString();
    return path;
}

namespace {

QString nameOf(const QWidget& w)
{
    return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.objectName();
}

// Boxes whose border must stand clear of the window's edge.
bool isBox(const QWidget& w)
{
    return qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
           qobject_cast<const QComboBox*>(&w) || qobject_cast<const QPushButton*>(&w);
}

// The part of w that its ancestors up to the window leave visible, in window coordinates.
QRect visibleRect(const QWidget& w, const QWidget& window)
{
    // mapTo needs the window to be an ancestor of w. The loop stops short of the window, so its
    // own edge does not clip here; CutControls tests that separately. A control wholly outside one
    // of its parents gives an empty rectangle.
    QRect r(w.mapTo(&window, QPoint(0, 0)), w.size());
    for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
        r &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
    return r;
}

} // namespace

QStringList CutControls(const QWidget& window)
{
    QStringList out;
    const QRect area = window.rect();
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show if the window did, so the check also
        // works before the window is shown. Child windows are skipped because they are not laid
        // out inside this one.
        if (!w->isVisibleTo(&window) || w->isWindow() || w->width() <= 0 || w->height() <= 0)
            continue;
        // A borderless frame only groups: its controls are judged, not its own extent.
        if (const auto* frame = qobject_cast<const QFrame*>(w);
            frame && frame->frameShape() == QFrame::NoFrame && QByteArray(w->metaObject()->className()) == "QFrame")
            continue;
        // Parts of compound controls (a spin box's line edit, a view's scroll bars) are judged
        // with their control.
        const QWidget* parent = w->parentWidget();
        // The grandparent is tested because the contents of a scroll area are children of its
        // viewport, not of the area itself. A null grandparent is fine: qobject_cast then gives
        // null.
        if (parent && (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent) ||
                       qobject_cast<const QAbstractScrollArea*>(parent) || qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())))
            continue;
        const QString name = nameOf(*w);
        const QRect full(w->mapTo(&window, QPoint(0, 0)), w->size());
        const QRect shown = visibleRect(*w, window);
        // One position report at most, the gravest first. QRect's right() is left + width - 1: in
        // a window 200 wide the last column is 199, so a box at 100 with width 100 touches the
        // edge and one with width 99 passes.
        if (!area.contains(full))
            out.push_back(name + QStringLiteral(": crosses the window's edge"));
        else if (shown != full)
            out.push_back(name + QStringLiteral(": cut by its frame"));
        else if (isBox(*w) && (full.right() >= area.right() || full.bottom() >= area.bottom()))
            out.push_back(name + QStringLiteral(": touches the window's edge"));
        // Labels that wrap are left out, since their text can go on to another line. One pixel of
        // slack absorbs rounding in the size hint.
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
            if (label->sizeHint().width() > label->width() + 1)
                out.push_back(name + QStringLiteral(": caption wider than its label"));
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty()) {
            // A push button's size hint includes padding and may include a minimum width from the
            // style, so it would report captions that fit. Its text is measured instead, without
            // the mnemonic mark and with 4 pixels to spare; text() returns a copy, so the button
            // keeps its caption.
            if (button->sizeHint().width() > button->width() + 1 && !qobject_cast<const QPushButton*>(w))
                out.push_back(name + QStringLiteral(": caption wider than its control"));
            else if (qobject_cast<const QPushButton*>(w) &&
                     button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&'))) + 4 > button->width())
                out.push_back(name + QStringLiteral(": caption wider than its button"));
        }
        if (const auto* table = qobject_cast<const QTableView*>(w)) {
            // Hidden columns count as 0. The viewport's width leaves out the row header and a
            // visible scroll bar, so the sum is held against the room the columns really have.
            int sum = 0;
            for (int c = 0; c < table->horizontalHeader()->count(); ++c)
                sum += table->isColumnHidden(c) ? 0 : table->columnWidth(c);
            if (sum > table->viewport()->width())
                out.push_back(name + QStringLiteral(": columns run past the list (%1 > %2)").arg(sum).arg(table->viewport()->width()));
        }
    }
    return out;
}

// m_scope is the last member, so it is destroyed first and the previous service is back before the
// queues go.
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
    // The settings are captured by value, so the caller's object may change or go away before the
    // dialog is shown.
    answer([chosen](printer::PrinterSettings& s) {
        s = chosen;
        return true;
    });
}

bool ScriptedPrintDialog::Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags)
{
    // Recorded before the answer runs, so calls() shows what the caller passed in, even for an
    // unscripted call.
    m_calls.push_back({owner, inOut, flags});
    if (m_answers.empty()) {
        ADD_FAILURE() << "print dialog shown without a scripted answer";
        return false;
    }
    // Taken off the queue before it runs, so an answer that opens another print dialog gets the
    // next one and not itself again.
    Answer a = std::move(m_answers.front());
    m_answers.pop_front();
    // The answer edits a copy. One that changes the settings and then cancels leaves inOut
    // untouched, as the real dialog must.
    printer::PrinterSettings edited = inOut;
    const bool confirmed = a(edited);
    if (confirmed)
        inOut = edited;
    return confirmed;
}

} // namespace forms::testing
