#pragma once
// Shared by the main program's suites: one QApplication for the process, and a plug-in folder of
// the test's own, so classes a test registers under a real library's identifier (PelmoraDlg.,
// PelmoraRpt.) are never replaced by that library's self-registration.
#include "common/tests/scopedenv.h"
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace shelltest {

inline QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "shell_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Points PELMORA_PLUGIN_PATH at an empty folder while it lives.
class EmptyPluginPath {
public:
    EmptyPluginPath() : m_saved(qgetenv("PELMORA_PLUGIN_PATH"))
    {
        qputenv("PELMORA_PLUGIN_PATH", m_dir.path().toLocal8Bit());
    }
    ~EmptyPluginPath() { qputenv("PELMORA_PLUGIN_PATH", m_saved); }
    EmptyPluginPath(const EmptyPluginPath&) = delete;
    EmptyPluginPath& operator=(const EmptyPluginPath&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

using testsupport::ScopedEnv;

} // namespace shelltest
