#include "platform/win32/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace win32 {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_requested = 0; // a signal came since the handling was installed

void onSignalRaised(int signal)
{
    const int saved = errno;
    g_requested = 1;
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
    g_requested = 0;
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

bool TerminationRequested()
{
    return g_requested != 0 && handling().call;
}

bool AnswerWhileBusy()
{
    if (TerminationRequested())
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return true;
    // Timers and user input are left for the event loop by the flags. Sockets are served (a second
    // start's request is answered), all but the signal's pipe, which waits for the event loop.
    QSocketNotifier* notifier = handling().notifier.get();
    const bool enabled = notifier && notifier->isEnabled();
    if (enabled)
        notifier->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    if (enabled && handling().notifier.get() == notifier)
        notifier->setEnabled(true);
    return !TerminationRequested();
}

} // namespace win32
