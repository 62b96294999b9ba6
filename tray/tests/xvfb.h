#pragma once
// A private X server for one test: Xvfb started on a free display that it picks itself
// (-displayfd), stopped when the object goes. Where Xvfb is not installed, or does not start,
// display() is empty and reason() says why.
#include <QString>
#include <sys/types.h>

namespace TravinTray::xtest {

class PrivateXvfb {
public:
    PrivateXvfb();
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":<n>", or empty when there is no server.
    QString display() const { return m_display; }
    QString reason() const { return m_reason; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_reason;
};

} // namespace TravinTray::xtest
