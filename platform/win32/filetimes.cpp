/*
 * Reads a file's times through one QFileInfo and gives them in local time.
 */
#include "platform/win32/filetimes.h"

#include <QFileInfo>

namespace win32 {

std::optional<FileTimes> fileTimes(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    FileTimes t;
    t.modified = info.lastModified().toLocalTime();
    t.accessed = info.lastRead().toLocalTime();
    const QDateTime birth = info.birthTime();
    t.created = birth.isValid() ? birth.toLocalTime() : t.modified;
    // An invalid write time voids the whole result, since created may be a copy of it.
    if (!t.modified.isValid())
        return std::nullopt;
    return t;
}

} // namespace win32
