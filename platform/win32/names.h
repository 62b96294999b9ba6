#pragma once
// The computer's and the user's names. The login name is the account of the process's real user
// id, taken from the system's account database, not from $USER, which any caller can set. Tests
// (and nothing else) replace it with ScopedLoginName.
#include <QString>
#include <optional>

namespace win32 {

// The host name up to its first dot ("ws12" for "ws12.example.org").
QString computerName();
// The login name of the user running the program; empty when the system has no name for the
// user id.
QString loginName();

// Replaces loginName() for the whole process while it lives; the previous one comes back after.
class ScopedLoginName {
public:
    explicit ScopedLoginName(const QString& name);
    ~ScopedLoginName();
    ScopedLoginName(const ScopedLoginName&) = delete;
    ScopedLoginName& operator=(const ScopedLoginName&) = delete;

private:
    std::optional<QString> m_previous;
};

} // namespace win32
