#pragma once
// The program's loaded windows, in the order they loaded (what the Parts call the platform's
// order of open windows), each with its Tag. A window joins with Load and leaves with Unload or
// when it is destroyed, whichever comes first, so a window whose deletion is only scheduled is
// already gone from the list. The list holds no ownership.
//
// ActiveForm is the loaded window that has the focus; tests set it, since an offscreen platform
// activates windows only when asked.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace forms {

// Joins the list (once; a second Load keeps the first place).
void Load(QWidget* window);
// Leaves the list; nothing happens to the window itself.
void Unload(QWidget* window);
bool IsLoaded(const QWidget* window);

// The loaded windows in load order.
QList<QWidget*> Forms();

// The window's Tag ("" when never set).
QString Tag(const QWidget* window);
void SetTag(QWidget* window, const QString& tag);

// The first loaded window whose Tag equals tag exactly (case-sensitive); nullptr when none.
QWidget* FindByTag(const QString& tag);

// The loaded window that is active: the test's choice when one is set, else the application's
// active window when it is loaded; nullptr otherwise.
QWidget* ActiveForm();

// Test override of ActiveForm (nullptr: no window is active); restores the previous state.
class ScopedActiveForm {
public:
    explicit ScopedActiveForm(QWidget* window);
    ~ScopedActiveForm();
    // Changes the window the override names.
    void set(QWidget* window);
    ScopedActiveForm(const ScopedActiveForm&) = delete;
    ScopedActiveForm& operator=(const ScopedActiveForm&) = delete;

private:
    bool m_hadOverride;
    QPointer<QWidget> m_previous;
};

} // namespace forms
