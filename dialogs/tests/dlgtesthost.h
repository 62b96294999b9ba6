#pragma once
// Test support shared by the dialog library's suites: a host window that does for one control
// what the program's dialog host does, the picture every dialog test saves, and the undo check.
#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/modPelmoraShell.h"

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace dlgtest {

struct HostError {
    int32_t number;
    QString source;
    QString description;
};

// Makes the application before any widget of the host.
struct ApplicationFirst {
    ApplicationFirst();
};

// Holds one dialog control: sets its Command and Resources, reads Notifier and Ready, forwards
// IXtExecute to a real executor with the test's Root in the program state, passes the executor's
// events to the notifier, and records OnDone, OnError and OnRefresh.
class TestHost : private ApplicationFirst,
                 public QWidget,
                 public PelmoraInterfaces::IAppDialogEvents,
                 public PelmoraInterfaces::IXtExecute,
                 public PelmoraShell::ExecutionTraceEvents {
public:
    explicit TestHost(std::shared_ptr<PelmoraData::Root> root = nullptr);
    ~TestHost() override;

    // Makes the control by identifier (or takes the given one) and runs the host's sequence;
    // answers Ready. Failures of Ready reach the caller.
    bool Load(const QString& progId, TravinLib::IAppCommandPtr cmd, TravinLib::IResourcesPtr res = nullptr);
    bool Load(com::ObjectPtr control, TravinLib::IAppCommandPtr cmd, TravinLib::IResourcesPtr res = nullptr);

    TravinLib::IAppDialog* dialog() const { return m_dialog.get(); }
    QWidget* control() const { return m_widget; }
    template <class T>
    T* find(const QString& name) const { return m_widget ? m_widget->findChild<T*>(name) : nullptr; }
    PelmoraShell::clsExecutionTrace& executor() { return *m_executor; }

    // IAppDialogEvents
    void OnDone(bool Canceled) override;
    void OnError(int32_t Number, const QString& Source, const QString& Description) override;
    void OnRefresh() override { ++refreshes; }
    // IXtExecute
    void Operands(TravinLib::IAppCommandPtr AppCmd) override { m_executor->Operands(AppCmd); }
    bool Dialog(TravinLib::IAppCommandPtr AppCmd) override { return m_executor->Dialog(AppCmd); }
    bool Execute(TravinLib::IAppCommandPtr AppCmd) override { return m_executor->Execute(AppCmd); }
    bool Undo() override { return m_executor->Undo().value_or(false); }
    bool Redo() override { return m_executor->Redo().value_or(false); }
    // the executor's events, for a notifier
    void OnOperands(TravinLib::IAppCommandPtr Cmd) override;
    void OnExecuted(TravinLib::IAppCommandPtr Cmd) override;
    void OnUndone(TravinLib::IAppCommandPtr Cmd) override;
    void OnRedone(TravinLib::IAppCommandPtr Cmd) override;
    void OnTick() override;

    QStringList done;  // "OK" or "Cancel" per OnDone
    std::vector<HostError> errors;
    int refreshes = 0;

private:
    PelmoraShell::ScopedShellState m_state;
    std::shared_ptr<PelmoraShell::clsExecutionTrace> m_executor;
    int m_cookie = 0;
    com::ObjectPtr m_object;
    TravinLib::IAppDialogPtr m_dialog;
    PelmoraInterfaces::IXtExecuteEvents* m_notifier = nullptr;
    QWidget* m_widget = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

// Saves the host with its control as build/bin/screens/<form>.png, after checking that no control
// in it is cut (forms::testing::CutControls); answers the path.
QString SaveScreen(QWidget* window, const QString& form);

} // namespace dlgtest
