/*
 * Starts Xvfb as a child process and learns its display from a pipe: the child inherits the write
 * end, and the constructor blocks on the read end until a full line arrives. A failure leaves the
 * display empty and sets a reason. The destructor terminates the child and waits for it.
 */
#include "tray/tests/xvfb.h"

#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace TravinTray::xtest {

PrivateXvfb::PrivateXvfb()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_reason = QStringLiteral("Xvfb is not installed (scripts/install-deps adds it)");
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        m_reason = QStringLiteral("no pipe for -displayfd");
        return;
    }
    const std::string path = xvfb.toStdString();
    const std::string fd = std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24",
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end, a server that died early would not show up as end of
    // file.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        m_reason = QStringLiteral("Xvfb could not be started");
        return;
    }
    // The server writes its display number and a newline once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    // "99" and a newline give end = 2 and the display ":99". On failure m_pid stays set, so the
    // destructor still stops the child.
    if (end == std::string::npos || end == 0) {
        m_reason = QStringLiteral("Xvfb did not report a display");
        return;
    }
    m_display = QStringLiteral(":") + QString::fromStdString(number.substr(0, end));
}

PrivateXvfb::~PrivateXvfb()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waiting reaps the child; a signal may interrupt it, hence the retry.
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace TravinTray::xtest
