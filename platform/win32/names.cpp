/*
 * Gives the short host name and the account name, the latter from an override shared by the whole
 * process when one is set.
 */
#include "platform/win32/names.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {
std::optional<QString>& loginOverride()
{
    static std::optional<QString> name;
    return name;
}
} // namespace

QString computerName()
{
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
}

QString loginName()
{
    if (loginOverride())
        return *loginOverride();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    // pw_name points into buffer, so the text is copied before that goes.
    return QString::fromLocal8Bit(found->pw_name);
}

ScopedLoginName::ScopedLoginName(const QString& name) : m_previous(loginOverride())
{
    loginOverride() = name;
}

ScopedLoginName::~ScopedLoginName() { loginOverride() = m_previous; }

} // namespace win32
