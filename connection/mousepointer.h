#pragma once
// The process-wide busy pointer. A unit of work shows the hourglass (11) while it runs and shows
// again, when it ends, the pointer it saw when it began. The library itself draws nothing and
// links no Qt Gui: it reads and writes the pointer value through a hook that the program
// installs once. Without a hook the value is only kept, which is what tools and tests need.
//
// A GUI program maps the value onto one override-cursor level of its own: it pushes an override
// cursor on the first non-zero value, changes that cursor on later non-zero values, and pops it
// on 0. Keeping to one level matters because units of work on two Databases can end out of
// order, so "restore" calls would not pair with "set" calls.
#include <cstdint>
#include <functional>

namespace Velkor {

// The pointer values the library uses (those of the forms engine's screen object).
constexpr int16_t vbDefault = 0;
constexpr int16_t vbHourglass = 11;

struct MousePointerHook {
    std::function<int16_t()> get;
    std::function<void(int16_t)> set;
};

// Installs the program's hook; a hook with an empty get or set goes back to the kept value.
__attribute__((visibility("default"))) void setMousePointerHook(MousePointerHook hook);
__attribute__((visibility("default"))) int16_t MousePointer();
__attribute__((visibility("default"))) void setMousePointer(int16_t value);

} // namespace Velkor
