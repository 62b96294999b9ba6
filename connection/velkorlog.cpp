/*
 * Writes Velkor's log entries at Error level, whatever their text says.
 */
#include "connection/velkorlog.h"

#include "platform/win32/applog.h"

namespace Velkor {

void logEntry(const QString& text)
{
    win32::writeAppLog(win32::LogLevel::Error, QStringLiteral("Velkor"), text);
}

} // namespace Velkor
