#pragma once
// What the benches that time whole processes share: the clock the parent and its children agree
// on, a child's one-line reports on standard output, and, for children that run the program
// itself, the answers to the first start's window and to any message box.
#include "shell/tests/startup/unattended.h"

#include <cstdint>
#include <ctime>

namespace pelmorabench {

inline int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The child's reports and its answers, as the installed tree's first start gives them.
using startuptest::FirstUseOk;
using startuptest::ReportingBoxes;
using startuptest::say;

} // namespace pelmorabench
