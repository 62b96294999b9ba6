#pragma once
// The end a session asks for: SIGTERM (a logout, a shutdown) and SIGHUP (the terminal gone) are
// turned into a call on the event loop, so the program ends by its normal way out (settings
// saved, the login ended) instead of dying where it stands. The signal handler only writes one
// byte to a pipe; a socket notifier reads it on the thread that installed the handling. A long wait
// on that thread keeps the windows painted through AnswerWhileBusy and gives up once a signal
// has come.
#include <functional>

namespace win32 {

// From now on SIGTERM and SIGHUP call onSignal(signal number) on the calling thread's event
// loop, once per signal received. Installing again replaces the call; an empty one restores
// the default ending. Returns false when the pipe could not be made (the signals then keep
// their default effect).
bool HandleTerminationSignals(std::function<void(int)> onSignal);

// True once a signal has arrived since the handling was installed (never without it): the
// program is ending. A start step or a long wait that sees it stops short, so the event loop gets
// to end the program at once, and no wait begins on the way out.
bool TerminationRequested();

// For a long wait on the event loop's thread (a helper process at work): lets the windows repaint
// and follow the window manager (window-system and posted events) and serves sockets (a second
// start is answered), while user input and timers wait for the event loop and the signal's call
// is held back, so no command or timer re-enters the waiting code. Returns false once a
// termination signal has come: the caller gives up, and the event loop ends the program. On
// another thread it only tells whether a signal has come.
bool AnswerWhileBusy();

} // namespace win32
