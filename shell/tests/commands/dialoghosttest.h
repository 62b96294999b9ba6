#pragma once
// Shared by the dialog host's suites: test dialog controls registered under test identifiers, a
// command that can carry a "Printer" operand, and a fixture with the program state, a database on
// the file engine, the per-user store and three printers of the test backend.
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"
#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"
#include "forms/formlist.h"
#include "forms/modal.h"
#include "forms/tests/formstesting.h"
#include "forms/widgetobject.h"
#include "printer/printer.h"
#include "platform/registry/settingsstore.h"
#include "platform/registry/usersettings.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/commands/frmDialogs.h"
#include "shell/modPelmoraShell.h"
#include "shell/tests/shelltest.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace dialoghost {

using namespace PelmoraShell;

// What the test controls do and what happened to them; one per test.
struct Script {
    bool ready = true;
    bool readyThrows = false;
    QSize size{300, 150};
    QStringList log;
    int nameReads = 0;
    bool hostFoundInReady = false;
    std::function<void(QWidget&)> buildFirst; // design of the control made before its buttons
    std::function<void(QWidget&)> build; // extra design of the control
};

Script& script();

enum class Kind { Fixed, Sizable, Notifier, BadNotifier };

class TestDialog : public QWidget,
                   public TravinLib::IAppDialog,
                   public PelmoraInterfaces::IXtExecuteEvents {
public:
    explicit TestDialog(Kind kind);

    QString Name() override;
    bool Ready() override;
    bool Changed() override { return false; }
    void setCommand(TravinLib::IAppCommandPtr c) override { m_command = std::move(c); }
    TravinLib::IAppCommandPtr Command() override { return m_command; }
    com::Object* Notifier() override;
    void setResources(TravinLib::IResourcesPtr r) override { m_resources = std::move(r); }
    TravinLib::IResourcesPtr Resources() override { return m_resources; }

    void OnOperands(TravinLib::IAppCommandPtr Cmd) override;
    void OnExecuted(TravinLib::IAppCommandPtr Cmd) override;
    void OnUndone(TravinLib::IAppCommandPtr Cmd) override;
    void OnRedone(TravinLib::IAppCommandPtr Cmd) override;
    void OnTick() override { script().log << QStringLiteral("OnTick"); }
    void Request(com::ObjectPtr) override {}

    // The user's buttons.
    void done(bool canceled);
    PelmoraInterfaces::IAppDialogEvents* host() const;

private:
    Kind m_kind;
    TravinLib::IAppCommandPtr m_command;
    TravinLib::IResourcesPtr m_resources;
    com::Object m_notAnotifier;
};

// A command with a name, a dialog class and, when asked, the "Printer", "Width" and "Height"
// operands (the printer starts as Nothing).
class TestCommand : public TravinLib::IAppCommand {
public:
    TestCommand(QString name, QString dialogClass, bool withPrinter = false);
    QString DialogClass() override { return m_dialogClass; }
    bool Granted() override { return true; }
    int32_t Operation() override { return 0; }
    void setOperation(int32_t) override {}
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return true; }
    bool Redo() override { return true; }
    QString name() const { return m_name; }
    std::shared_ptr<printer::Printer> printer() { return Operand(QStringLiteral("Printer")).object<printer::Printer>(); }

private:
    QString m_name;
    QString m_dialogClass;
    std::map<QString, com::Variant> m_operands;
};

QString nameOf(const TravinLib::IAppCommandPtr& cmd);

// Test identifiers.
inline const QString kFixed = QStringLiteral("PelmoraTest.ctlFixed");
inline const QString kSizable = QStringLiteral("PelmoraTest.ctlSizable");
inline const QString kNotifier = QStringLiteral("PelmoraTest.ctlNotifier");
inline const QString kBadNotifier = QStringLiteral("PelmoraTest.ctlBadNotifier");
inline const QString kNoContract = QStringLiteral("PelmoraTest.ctlNoContract");
inline const QString kNotAWidget = QStringLiteral("PelmoraTest.ctlNotAWidget");
inline const QString kUnknown = QStringLiteral("PelmoraTest.ctlNobody");
// The chart report's class, for the printer keys (its real library is never loaded here).
inline const QString kReport = QStringLiteral("PelmoraRpt.ctlRepGraphic");

void RegisterTestControls();

// The test backend's printers: a local laser, a network printer and one without duplex, colour
// mode or bins.
printer::DeviceInfo Device(const QString& name, bool isDefault = false);
std::vector<printer::DeviceInfo> ThreePrinters();

class DialogHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens a command's dialog as the executor does; modal ones run `modal` while shown.
    bool open(const std::shared_ptr<TestCommand>& cmd, bool newWindow = false);
    std::shared_ptr<TestCommand> command(const QString& name, const QString& dialogClass, bool withPrinter = false);
    // The host windows now loaded.
    QList<frmDialogs*> hosts() const;
    TestDialog* control(frmDialogs& w) const { return dynamic_cast<TestDialog*>(w.Editor()); }
    // Deletes windows whose deletion is pending.
    static void flushDeletes();
    // A per-user setting, or nothing when missing.
    std::optional<QString> setting(const QString& section, const QString& key) const;
    registry::SettingsStore userStore() const { return registry::SettingsStore::user(); }

    std::function<void(frmDialogs&)> modal; // plays the user of a modal dialog
    std::vector<int32_t> shownErrors;
    clsExecutionTracePtr executor;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    printer::TestPrinterBackend backend{ThreePrinters()};

private:
    QTemporaryDir m_userDir;
    QByteArray m_savedConfig;
    shelltest::EmptyPluginPath m_plugins;
    ScopedShellState m_state;
    datatest::MachineSettings m_machine;
    printer::ScopedPrinterBackend m_printers{backend};
    ScopedErrorDisplay m_errors{[this](const com::ComError& e) { shownErrors.push_back(e.number()); }};
    // The modal show: shows the window, lets `modal` play the user, closes what is left open.
    struct PlayedModal : forms::ModalService {
        std::function<void(frmDialogs&)>* play = nullptr;
        int exec(QDialog& dialog) override;
    };
    std::shared_ptr<PlayedModal> m_modal = std::make_shared<PlayedModal>();
    forms::ScopedModalService m_modalScope{m_modal};
};

} // namespace dialoghost

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
