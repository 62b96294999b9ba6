#include "platform/win32/termination.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace win32 {
namespace {

int g_pipe[2] = {-1, -1};

void onSignalRaised(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1); // full pipe: one is pending anyway
    errno = saved;
}

struct Handling {
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(int)> call;
};

Handling& handling()
{
    static Handling h;
    return h;
}

} // namespace

bool HandleTerminationSignals(std::function<void(int)> onSignal)
{
    Handling& h = handling();
    if (!onSignal) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        h.notifier.reset();
        h.call = nullptr;
        return true;
    }
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    h.call = std::move(onSignal);
    h.notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(h.notifier.get(), &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) {
            // A copy: the call may install another handling or end the program.
            const std::function<void(int)> call = handling().call;
            if (call)
                call(byte);
        }
    });
    struct sigaction sa {};
    sa.sa_handler = onSignalRaised;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    return true;
}

} // namespace win32
