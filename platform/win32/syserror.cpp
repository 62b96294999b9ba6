#include "platform/win32/syserror.h"

#include "platform/com/comerror.h"

#include <cerrno>
#include <cstring>

namespace win32 {

QString systemErrorText(int code)
{
    if (code == 0)
        code = errno;
    if (code == 0)
        return QString();
    char buffer[512];
    // The GNU form returns the text, which need not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    const QString s = QString::fromLocal8Bit(text);
    // An unknown number gives "Unknown error N"; the caller wants empty for "no message".
    return s.startsWith(QLatin1String("Unknown error")) ? QString() : s;
}

void raiseSystemError(int code)
{
    if (code == 0)
        code = errno;
    throw com::ComError(systemErrorNumber(code), QStringLiteral("Win32"), systemErrorText(code));
}

} // namespace win32
