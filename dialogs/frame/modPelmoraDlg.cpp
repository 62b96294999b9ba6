/*
 * Holds the string resources that the library shares within a thread, raises its numbered errors
 * and converts list keys to numbers and back. An error raised without a text takes it from those
 * resources, which are created on first need.
 */
#include "dialogs/frame/modPelmoraDlg.h"

#include "data/resources/resources.h"
#include "platform/com/comerror.h"

namespace PelmoraDlg {

namespace {
// One slot per thread: resources set on one thread are not seen on another.
thread_local TravinLib::IResourcesPtr t_resources;
}

TravinLib::IResourcesPtr LibraryResources()
{
    return t_resources;
}

void setLibraryResources(TravinLib::IResourcesPtr resources)
{
    t_resources = std::move(resources);
}

TravinLib::IResourcesPtr EnsureLibraryResources()
{
    if (!t_resources)
        t_resources = std::make_shared<PelmoraData::Resources>();
    return t_resources;
}

void RaiseAppError(int32_t Number, const QString& Source, const QString& Description)
{
    const QString source = Source.isEmpty() ? QString::fromLatin1(kAppTitle) : Source;
    QString text = Description;
    if (text.isEmpty())
        text = EnsureLibraryResources()->GetString(Number);
    com::raiseApp(Number, source, text);
}

QString KeyText(int32_t Number)
{
    return QString::number(Number) + QLatin1Char('~');
}

int32_t IdOfKey(const QString& Key)
{
    // The last character is dropped without being checked: "17~" gives 17, while "~" leaves no
    // digits and raises a type mismatch.
    const QString digits = Key.left(Key.size() - 1).trimmed();
    bool ok = false;
    const qlonglong wide = digits.toLongLong(&ok);
    if (!ok)
        com::raiseVb(com::vbeTypeMismatch, QString::fromLatin1(kAppTitle));
    if (wide < INT32_MIN || wide > INT32_MAX)
        com::raiseVb(com::vbeOverflow, QString::fromLatin1(kAppTitle));
    return static_cast<int32_t>(wide);
}

} // namespace PelmoraDlg
