#include "shell/tests/commands/dialoghosttest.h"

#include "connection/transaction.h"
#include "platform/com/classregistry.h"

namespace dialoghost {

// The registry's factories take nothing from a test, so controls reach its settings through this
// one instance. SetUp assigns a new value to it, which keeps references valid.
Script& script()
{
    static Script s;
    return s;
}

TestDialog::TestDialog(Kind kind) : m_kind(kind)
{
    // Runs while the dialog has no children yet, so whatever it adds precedes the buttons in child
    // order. `build` below runs after them and can find them by object name.
    if (script().buildFirst)
        script().buildFirst(*this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // With the default height of 150 the button starts at 116 and ends at 140, ten pixels above
    // the lower edge.
    ok->setGeometry(10, script().size.height() - 34, 80, 24);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(100, script().size.height() - 34, 80, 24);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { done(false); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(true); });
    if (script().build)
        script().build(*this);
    // A fixed-size control refuses any other size at once, so the host's probe sees it.
    if (kind == Kind::Sizable)
        resize(script().size);
    else
        setFixedSize(script().size);
}

QString TestDialog::Name()
{
    ++script().nameReads;
    return QStringLiteral("Test dialog");
}

// The log entry comes before the throw, so a failing call is recorded too. The host is looked up
// here because the control has no host window yet in its constructor.
bool TestDialog::Ready()
{
    script().log << QStringLiteral("Ready");
    script().hostFoundInReady = dynamic_cast<PelmoraInterfaces::IAppDialogEvents*>(window()) != nullptr;
    if (script().readyThrows)
        throw com::ComError(com::appErrorNumber(4691), QStringLiteral("PelmoraDlg"), QStringLiteral("not ready"));
    return script().ready;
}

// The result points into this dialog, so it is valid only while the dialog lives. BadNotifier
// hands out a plain object without the event interface; the remaining kinds have no notifier.
com::Object* TestDialog::Notifier()
{
    switch (m_kind) {
    case Kind::Notifier: return static_cast<PelmoraInterfaces::IXtExecuteEvents*>(this);
    case Kind::BadNotifier: return &m_notAnotifier;
    default: return nullptr;
    }
}

// The entry joins event and command name: a command "Store" gives "OnOperands:Store".
void TestDialog::OnOperands(TravinLib::IAppCommandPtr Cmd) { script().log << QStringLiteral("OnOperands:") + nameOf(Cmd); }
void TestDialog::OnExecuted(TravinLib::IAppCommandPtr Cmd) { script().log << QStringLiteral("OnExecuted:") + nameOf(Cmd); }
void TestDialog::OnUndone(TravinLib::IAppCommandPtr Cmd) { script().log << QStringLiteral("OnUndone:") + nameOf(Cmd); }
void TestDialog::OnRedone(TravinLib::IAppCommandPtr Cmd) { script().log << QStringLiteral("OnRedone:") + nameOf(Cmd); }

// Casts across from the top-level window, and yields null when that window does not take dialog
// events; done() then does nothing.
PelmoraInterfaces::IAppDialogEvents* TestDialog::host() const
{
    return dynamic_cast<PelmoraInterfaces::IAppDialogEvents*>(window());
}

void TestDialog::done(bool canceled)
{
    if (auto* h = host())
        h->OnDone(canceled);
}

TestCommand::TestCommand(QString name, QString dialogClass, bool withPrinter)
    : m_name(std::move(name)), m_dialogClass(std::move(dialogClass))
{
    // These keys have to exist from the start, because setOperand changes existing entries and
    // adds none.
    if (withPrinter) {
        m_operands[QStringLiteral("Printer")] = com::Variant(com::ObjectPtr());
        m_operands[QStringLiteral("Width")] = com::Variant();
        m_operands[QStringLiteral("Height")] = com::Variant();
    }
}

com::Variant TestCommand::Operand(const QString& OpName)
{
    // Uses find rather than the index operator, so reading an unknown name gives Empty without
    // creating the operand.
    auto it = m_operands.find(OpName);
    return it == m_operands.end() ? com::Variant() : it->second;
}

void TestCommand::setOperand(const QString& OpName, const com::Variant& RHS)
{
    auto it = m_operands.find(OpName);
    if (it != m_operands.end())
        it->second = RHS;
}

QString nameOf(const TravinLib::IAppCommandPtr& cmd)
{
    // The cast also gives null for a null command, so that case reads "?" as well.
    auto c = std::dynamic_pointer_cast<TestCommand>(cmd);
    return c ? c->name() : QStringLiteral("?");
}

namespace {
// A widget that is a COM object but lacks the dialog interface.
class NoContract : public QWidget, public virtual com::Object {};

// The reverse case: the full dialog interface without a widget behind it, hence plain make_shared
// in its factory.
class NotAWidget : public TravinLib::IAppDialog {
public:
    QString Name() override { return {}; }
    bool Ready() override { return true; }
    bool Changed() override { return false; }
    void setCommand(TravinLib::IAppCommandPtr) override {}
    TravinLib::IAppCommandPtr Command() override { return nullptr; }
    com::Object* Notifier() override { return nullptr; }
    void setResources(TravinLib::IResourcesPtr) override {}
    TravinLib::IResourcesPtr Resources() override { return nullptr; }
};
} // namespace

// Each factory fixes the Kind, so one class serves several identifiers. kUnknown gets no entry
// here.
void RegisterTestControls()
{
    auto& reg = com::ClassRegistry::instance();
    reg.registerClass(kFixed, {}, [] { return forms::MakeWidgetObject<TestDialog>(Kind::Fixed); });
    reg.registerClass(kSizable, {}, [] { return forms::MakeWidgetObject<TestDialog>(Kind::Sizable); });
    reg.registerClass(kNotifier, {}, [] { return forms::MakeWidgetObject<TestDialog>(Kind::Notifier); });
    reg.registerClass(kBadNotifier, {}, [] { return forms::MakeWidgetObject<TestDialog>(Kind::BadNotifier); });
    reg.registerClass(kReport, {}, [] { return forms::MakeWidgetObject<TestDialog>(Kind::Fixed); });
    reg.registerClass(kNoContract, {}, [] { return forms::MakeWidgetObject<NoContract>(); });
    reg.registerClass(kNotAWidget, {}, [] { return std::make_shared<NotAWidget>(); });
}

printer::DeviceInfo Device(const QString& name, bool isDefault)
{
    printer::DeviceInfo d;
    d.DeviceName = name;
    d.DriverName = QStringLiteral("Test driver");
    d.Port = QStringLiteral("USB001");
    d.IsDefault = isDefault;
    d.DuplexModes = {1, 2, 3};
    d.ColorModes = {1, 2};
    d.PaperBins = {1, 2, 7};
    d.PaperSizes = {1, 9, 11};
    d.Resolutions = {300, 600};
    return d;
}

std::vector<printer::DeviceInfo> ThreePrinters()
{
    printer::DeviceInfo plain = Device(QStringLiteral("Plain"));
    plain.DuplexModes.clear();
    return {Device(QStringLiteral("Laser")), Device(QStringLiteral("\\\\srv\\HP 4"), true), plain};
}

void DialogHostTest::SetUpTestSuite()
{
    // Qt requires the application object before any widget is constructed.
    forms::testing::EnsureApplication();
    RegisterTestControls();
}

void DialogHostTest::SetUp()
{
    // Clears the log, counters and callbacks the previous test left in the shared instance.
    script() = Script{};
    m_savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_userDir.path().toLocal8Bit());
    std::string skip;
    sdb = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
    // Leaves SetUp at once on failure, with the reason in `skip` as the message.
    ASSERT_TRUE(sdb) << skip;
    m_machine.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                datatest::SessionDatabase::key());
    State().Root = PelmoraData::Root::create();
    State().Root->setDatabase(sdb->newDatabase());
    State().MessageFont = std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 9);
    executor = std::make_shared<clsExecutionTrace>();
    State().Executor = executor;
    // Passes the address of the member, so a test may assign `modal` after SetUp.
    m_modal->play = &modal;
}

int DialogHostTest::PlayedModal::exec(QDialog& dialog)
{
    // Stored first, so Rejected is the answer unless something during the play sets another
    // result.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    auto* host = qobject_cast<frmDialogs*>(&dialog);
    // These failures are not fatal: the dialog is still closed below and the caller gets its
    // result.
    if (!host)
        ADD_FAILURE() << "not a dialog host: " << dialog.objectName().toStdString();
    else if (play && *play)
        (*play)(*host);
    else
        ADD_FAILURE() << "a modal dialog host shown without a script";
    // A window the script left open is closed as the user would.
    if (dialog.isVisible())
        dialog.close();
    return dialog.result();
}

void DialogHostTest::TearDown()
{
    // hosts() returns its own list, so unloading a window cannot disturb this loop.
    for (frmDialogs* w : hosts())
        w->Unload();
    // Windows must be gone before the environment is restored and the fixture's members are
    // destroyed.
    flushDeletes();
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
}

bool DialogHostTest::open(const std::shared_ptr<TestCommand>& cmd, bool newWindow)
{
    return executor->Dialog(cmd, newWindow);
}

std::shared_ptr<TestCommand> DialogHostTest::command(const QString& name, const QString& dialogClass, bool withPrinter)
{
    return std::make_shared<TestCommand>(name, dialogClass, withPrinter);
}

QList<frmDialogs*> DialogHostTest::hosts() const
{
    QList<frmDialogs*> out;
    for (QWidget* w : forms::Forms())
        if (auto* d = qobject_cast<frmDialogs*>(w))
            out << d;
    return out;
}

void DialogHostTest::flushDeletes()
{
    // A null receiver covers all objects. Without a running event loop, deleteLater() requests
    // would otherwise stay pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::optional<QString> DialogHostTest::setting(const QString& section, const QString& key) const
{
    // The section is relative to the program's key: "X" is looked up as "Pelmora\X".
    if (auto v = userStore().value(QStringLiteral("Pelmora\\") + section, key))
        return v->text;
    return std::nullopt;
}

} // namespace dialoghost
