/*
 * Starts Xvfb as a child process and learns its display number through a pipe. The constructor
 * blocks until the number arrives or the attempt fails; failures do not throw but leave the
 * display empty and set a reason. The destructor stops the child, also when it started but
 * reported no display.
 */
#include "common/tests/xvfb.h"

#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

PrivateXvfb::PrivateXvfb(QSize screen, const QString& logFile)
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
    // These strings are built before the fork, so the child need not allocate memory, which could
    // deadlock if another thread held the heap lock.
    const std::string path = xvfb.toStdString();
    const std::string fd = std::to_string(fds[1]);
    const std::string size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()).toStdString();
    const std::string log = logFile.isEmpty() ? std::string("/dev/null") : logFile.toStdString();
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", size.c_str(),
              static_cast<char*>(nullptr));
        // Skips the parent's exit handlers and buffered output, which the child inherited.
        _exit(127);
    }
    // While the parent held this end open, a child that died early would not show as end of file,
    // and the loop below would sit out its timeout.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        m_reason = QStringLiteral("Xvfb could not be started");
        return;
    }
    // The server writes its display number and a newline once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may arrive in pieces; the 30 seconds apply to each wait, not to the whole.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        m_reason = QStringLiteral("Xvfb did not report a display");
        return;
    }
    m_display = QStringLiteral(":") + QString::fromStdString(number.substr(0, end));
}

PrivateXvfb::~PrivateXvfb()
{
    // Without this check, a pid of -1 would make kill signal every process the user may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace testsupport
