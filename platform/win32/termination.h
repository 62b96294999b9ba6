#pragma once
// The end a session asks for: SIGTERM (a logout, a shutdown) and SIGHUP (the terminal gone) are
// turned into a call on the event loop, so the program ends by its normal way out (settings
// saved, the login ended) instead of dying where it stands. The signal handler only writes one
// byte to a pipe; a socket notifier reads it on the thread that installed the handling.
#include <functional>

namespace win32 {

// From now on SIGTERM and SIGHUP call onSignal(signal number) on the calling thread's event
// loop, once per signal received. Installing again replaces the call; an empty one restores
// the default ending. Returns false when the pipe could not be made (the signals then keep
// their default effect).
bool HandleTerminationSignals(std::function<void(int)> onSignal);

} // namespace win32
