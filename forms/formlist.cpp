/*
 * Keeps a process-wide list of windows in load order and answers questions about it. Load appends
 * an entry and Unload removes it; Forms and IsLoaded pass over entries whose window is gone.
 * FindByTag and ActiveForm build on those two, so they return loaded windows only.
 */
#include "forms/formlist.h"

#include <QApplication>
#include <QObject>
#include <QVariant>
#include <optional>

namespace forms {

namespace {
const char* const kTagProperty = "pelmoraTag";

struct Loaded {
    QPointer<QWidget> window;
    QMetaObject::Connection destroyed;
};

std::vector<Loaded>& loaded()
{
    static std::vector<Loaded> list;
    return list;
}

// Three states: no override, an override naming no window, and an override naming one. A plain
// pointer could not tell the first two apart.
std::optional<QPointer<QWidget>>& activeOverride()
{
    static std::optional<QPointer<QWidget>> o;
    return o;
}

void drop(const QObject* window)
{
    auto& list = loaded();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->window == window) {
            // Without this, a window loaded again after Unload would keep its old connection
            // beside the new one.
            QObject::disconnect(it->destroyed);
            list.erase(it);
            return;
        }
    }
}
} // namespace

void Load(QWidget* window)
{
    if (!window || IsLoaded(window))
        return;
    Loaded entry;
    entry.window = window;
    // QPointer is already null in destroyed(), so the entry is found by the raw address.
    entry.destroyed = QObject::connect(window, &QObject::destroyed, [window] { drop(window); });
    loaded().push_back(std::move(entry));
}

void Unload(QWidget* window)
{
    if (window)
        drop(window);
}

bool IsLoaded(const QWidget* window)
{
    // The null test keeps IsLoaded(nullptr) false even when an entry's pointer has been cleared;
    // ActiveForm relies on this.
    for (const auto& l : loaded())
        if (l.window && l.window == window)
            return true;
    return false;
}

QList<QWidget*> Forms()
{
    QList<QWidget*> result;
    for (const auto& l : loaded())
        if (l.window)
            result.append(l.window.data());
    return result;
}

QString Tag(const QWidget* window)
{
    // The tag lives on the widget as a dynamic property, so it needs no Load and outlasts Unload.
    return window ? window->property(kTagProperty).toString() : QString();
}

void SetTag(QWidget* window, const QString& tag)
{
    if (window)
        window->setProperty(kTagProperty, tag);
}

QWidget* FindByTag(const QString& tag)
{
    for (QWidget* w : Forms())
        if (Tag(w) == tag)
            return w;
    return nullptr;
}

QWidget* ActiveForm()
{
    // An override naming a window that is not loaded gives nullptr; the application's active
    // window is not consulted.
    if (activeOverride())
        return IsLoaded(activeOverride()->data()) ? activeOverride()->data() : nullptr;
    QWidget* active = QApplication::activeWindow();
    return IsLoaded(active) ? active : nullptr;
}

ScopedActiveForm::ScopedActiveForm(QWidget* window)
    : m_hadOverride(activeOverride().has_value()), m_previous(activeOverride().value_or(nullptr))
{
    // The previous state was saved in the initializers, before this line replaces it.
    activeOverride() = QPointer<QWidget>(window);
}

ScopedActiveForm::~ScopedActiveForm()
{
    if (m_hadOverride)
        activeOverride() = m_previous;
    else
        activeOverride().reset();
}

// Leaves the saved state alone, so the destructor still restores what preceded the constructor.
void ScopedActiveForm::set(QWidget* window) { activeOverride() = QPointer<QWidget>(window); }

} // namespace forms
