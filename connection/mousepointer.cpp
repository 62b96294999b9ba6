/*
 * Reads and writes one process-wide pointer value, through the installed hook if there is one and
 * otherwise in a kept variable.
 */
#include "connection/mousepointer.h"

namespace Velkor {

namespace {

struct PointerState {
    MousePointerHook hook;
    int16_t kept = vbDefault;
};

PointerState& state()
{
    static PointerState s;
    return s;
}

} // namespace

void setMousePointerHook(MousePointerHook hook)
{
    // With only one half, reads and writes would go to different places.
    if (!hook.get || !hook.set)
        hook = {};
    state().hook = std::move(hook);
}

int16_t MousePointer()
{
    PointerState& s = state();
    return s.hook.get ? s.hook.get() : s.kept;
}

void setMousePointer(int16_t value)
{
    PointerState& s = state();
    if (s.hook.set)
        s.hook.set(value);
    else
        s.kept = value;
}

} // namespace Velkor
