#pragma once
// A file's times, in local time with milliseconds. The creation time is the file system's birth
// time where it records one, and the last-write time otherwise (a Linux file system may keep no
// birth time; the original platform always had one).
#include <QDateTime>
#include <QString>
#include <optional>

namespace win32 {

struct FileTimes {
    QDateTime created;
    QDateTime modified;
    QDateTime accessed;
};

// Nothing when the file does not exist or cannot be examined.
std::optional<FileTimes> fileTimes(const QString& path);

} // namespace win32
