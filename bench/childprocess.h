#pragma once
// What the benches that time whole processes share: the clock the parent and its children agree
// on, a child's one-line reports on standard output, and, for children that run the program
// itself, the answers to the first start's window and to any message box.
#include "platform/com/classregistry.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "shell/tests/startup/unattended.h"

#include <QApplication>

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

// The program's own start in a bench's child process: its steps, then its event loop. Ends with
// 3 (after saying ENDED and the status) when the start ended the program.
inline int runProgram(QApplication& app)
{
    com::ClassRegistry::instance().loadModule(QStringLiteral("PelmoraShell"));
    PelmoraShell::Steps() = PelmoraShell::ProgramSteps();
    PelmoraShell::Main();
    if (PelmoraShell::ProgramEnded()) {
        say(QStringLiteral("ENDED %1").arg(PelmoraShell::ProgramStatus()));
        return 3;
    }
    return app.exec();
}

} // namespace pelmorabench
