#pragma once
// Test support shared by the suites: a private X server for one test or desktop, Xvfb started on
// a free display that it picks itself (-displayfd, so suites side by side never meet), stopped
// when the object goes. Where Xvfb is not installed, or does not start, display() is empty and
// reason() says why.
#include <QSize>
#include <QString>
#include <sys/types.h>

namespace testsupport {

class PrivateXvfb {
public:
    // A screen of the given size at 24 bits; the server's output goes to logFile (empty: nowhere).
    explicit PrivateXvfb(QSize screen = QSize(640, 480), const QString& logFile = {});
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

} // namespace testsupport
