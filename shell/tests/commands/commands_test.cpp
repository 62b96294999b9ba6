// The program's own commands: the composite, the null command and Notify, and the command factory.
#include "shell/commands/clsBulkCommand.h"
#include "shell/commands/clsCommands.h"
#include "shell/commands/clsNullCommand.h"
#include "shell/commands/Notify.h"
#include "shell/modPelmoraShell.h"
#include "shell/tests/commands/commandstest.h"
#include "shell/tests/shelltest.h"

#include "data/Root.h"
#include "platform/com/classregistry.h"
#include "platform/registry/settingsstore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

using namespace PelmoraShell;
using com::Variant;
using shelltest::errorOf;
using shelltest::RecordingCommand;

namespace com {
// googletest finds PrintTo by the argument's namespace, so this has to stand in com for a failed
// comparison to print the value's text.
inline void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.debugText().toStdString();
}
} // namespace com

// QString lives in the global namespace, so its printer stands there too, outside the unnamed
// namespace below.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Machine settings in a folder of the test's own and a Root without a database: enough for a data
// session object to pass around.
class SessionObject {
    // The folder is a member and so exists before the constructor's body puts its path into the
    // environment; the destructor clears the variable before the folder is removed.
    struct MachineFile {
        MachineFile() { qputenv("PELMORA_MACHINE_SETTINGS", dir.filePath("machine.ini").toLocal8Bit()); }
        ~MachineFile() { qunsetenv("PELMORA_MACHINE_SETTINGS"); }
        QTemporaryDir dir;
    };
    // The order of these members and root matters. Members are made in the order of declaration,
    // so the plugin path and the settings file are in place when root is created, and root's own
    // reference is dropped before they go.
    shelltest::EmptyPluginPath m_plugins;
    MachineFile m_machine;

public:
    QString settingsFile() const { return m_machine.dir.filePath("machine.ini"); }
    std::shared_ptr<PelmoraData::Root> root = PelmoraData::Root::create();
};

// ---- clsBulkCommand

struct Held {
    // One log is shared by the composite's commands, so the list shows their calls in the order
    // they really happened, across commands.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<clsBulkCommand> bulk = std::make_shared<clsBulkCommand>();
    std::vector<std::shared_ptr<RecordingCommand>> cmds;

    // Held(3) gives the commands A, B and C under the keys ~1~0, ~2~0 and ~3~0.
    explicit Held(int n)
    {
        for (int i = 0; i < n; ++i) {
            cmds.push_back(std::make_shared<RecordingCommand>(QString(QChar('A' + i)), log));
            bulk->Add(cmds.back(), QStringLiteral("~%1~0").arg(i + 1));
        }
    }
};

// One row of the composite's table: how many commands are held, what they are told to answer, the
// call made and what must come of it. In a row with an error the expected answer is not looked at.
struct BulkCase {
    const char* name;
    int held;                                           // 0 or 3 recording commands A, B, C
    std::function<void(Held&)> arrange;                 // answers and failures
    std::function<Variant(TravinLib::IAppCommand&)> act; // through the composite's IAppCommand
    Variant expected;                                   // the answer, when nothing is raised
    int32_t error;                                      // the number raised, 0 for none
    QStringList calls;                                  // the held commands' calls, in order
};

class BulkCommandTable : public ::testing::TestWithParam<BulkCase> {};

// Arranges the held commands, makes one call through the interface and compares the outcome. The
// log is compared in failing rows too, which is what shows at which command a failure stopped the
// walk.
TEST_P(BulkCommandTable, AnswersCallsAndFailures)
{
    const BulkCase& c = GetParam();
    Held h(c.held);
    if (c.arrange)
        c.arrange(h);
    TravinLib::IAppCommandPtr cmd = h.bulk->AsCommand();
    Variant answer;
    // errorOf gives 0 when nothing is raised, so the same comparison serves rows with and without
    // an error.
    EXPECT_EQ(errorOf([&] { answer = c.act(*cmd); }), c.error);
    if (c.error == 0) {
        EXPECT_EQ(answer, c.expected);
    }
    EXPECT_EQ(*h.log, c.calls);
}

// These wrappers bring the members' different signatures into the one form that BulkCase::act
// takes.
Variant granted(TravinLib::IAppCommand& c) { return Variant(c.Granted()); }
Variant prepare(TravinLib::IAppCommand& c) { return Variant(c.Prepare()); }
Variant execute(TravinLib::IAppCommand& c) { return Variant(c.Execute()); }
Variant undo(TravinLib::IAppCommand& c) { return Variant(c.Undo()); }
Variant redo(TravinLib::IAppCommand& c) { return Variant(c.Redo()); }
Variant operation(TravinLib::IAppCommand& c) { return Variant(c.Operation()); }
Variant operand(TravinLib::IAppCommand& c) { return c.Operand("NameID"); }

// Makes an arrange step that lets one held command fail in the named member. The index counts from
// zero: failing(1, "Execute") makes B fail, so A and B are logged and C is not reached.
auto failing(int which, const char* member)
{
    return [which, member](Held& h) { h.cmds[static_cast<size_t>(which)]->failIn = member; };
}

const QStringList kNone;

// The rows fix rules that are easy to break. With nothing held, Granted and Prepare are true,
// while reading Operation or Operand raises a subscript error because there is no first command to
// ask. Granted stops at the first false, but Prepare goes on and gives each command its turn.
// Execute, Undo and Redo answer false even when each held command succeeds. A raised error ends
// the walk at once and reaches the caller.
INSTANTIATE_TEST_SUITE_P(
    Shell, BulkCommandTable,
    ::testing::Values(
        BulkCase{"EmptyGranted", 0, nullptr, granted, Variant(true), 0, kNone},
        BulkCase{"EmptyPrepare", 0, nullptr, prepare, Variant(true), 0, kNone},
        BulkCase{"EmptyExecute", 0, nullptr, execute, Variant(false), 0, kNone},
        BulkCase{"EmptyUndo", 0, nullptr, undo, Variant(false), 0, kNone},
        BulkCase{"EmptyRedo", 0, nullptr, redo, Variant(false), 0, kNone},
        BulkCase{"EmptyOperationGet", 0, nullptr, operation, Variant(), com::vbeSubscript, kNone},
        BulkCase{"EmptyOperandGet", 0, nullptr, operand, Variant(), com::vbeSubscript, kNone},
        BulkCase{"GrantedWhenAllAre", 3, nullptr, granted, Variant(true), 0, {"A.Granted", "B.Granted", "C.Granted"}},
        BulkCase{"GrantedIsTheAnd", 3, [](Held& h) { h.cmds[1]->granted = false; }, granted, Variant(false), 0,
                 {"A.Granted", "B.Granted"}},
        BulkCase{"PrepareGoesOnAfterAFalse", 3, [](Held& h) { h.cmds[0]->prepareAnswer = false; }, prepare, Variant(false), 0,
                 {"A.Prepare", "B.Prepare", "C.Prepare"}},
        BulkCase{"PrepareAllTrue", 3, nullptr, prepare, Variant(true), 0, {"A.Prepare", "B.Prepare", "C.Prepare"}},
        BulkCase{"ExecuteAllTrueStillFalse", 3, nullptr, execute, Variant(false), 0, {"A.Execute", "B.Execute", "C.Execute"}},
        BulkCase{"UndoCallsAllAnswersFalse", 3, nullptr, undo, Variant(false), 0, {"A.Undo", "B.Undo", "C.Undo"}},
        BulkCase{"RedoCallsAllAnswersFalse", 3, nullptr, redo, Variant(false), 0, {"A.Redo", "B.Redo", "C.Redo"}},
        BulkCase{"ExecuteFailureInTheSecondStopsBeforeTheThird", 3, failing(1, "Execute"), execute, Variant(), shelltest::kRecordedFailure,
                 {"A.Execute", "B.Execute"}},
        BulkCase{"PrepareFailureStops", 3, failing(1, "Prepare"), prepare, Variant(), shelltest::kRecordedFailure, {"A.Prepare", "B.Prepare"}},
        BulkCase{"UndoFailureStops", 3, failing(1, "Undo"), undo, Variant(), shelltest::kRecordedFailure, {"A.Undo", "B.Undo"}},
        BulkCase{"RedoFailureStops", 3, failing(1, "Redo"), redo, Variant(), shelltest::kRecordedFailure, {"A.Redo", "B.Redo"}},
        BulkCase{"OperationLetReachesAllInOrder", 3, nullptr,
                 [](TravinLib::IAppCommand& c) {
                     // Writing goes to the three commands, but reading asks the first alone: the
                     // log therefore has three setOperation entries and one A.Operation, and the
                     // answer is 3.
                     c.setOperation(TravinLib::ecoUpdate);
                     return Variant(c.Operation());
                 },
                 Variant(int32_t(3)), 0, {"A.setOperation", "B.setOperation", "C.setOperation", "A.Operation"}},
        BulkCase{"OperationLetFailureStops", 3, failing(1, "setOperation"),
                 [](TravinLib::IAppCommand& c) {
                     // B logs the call before it fails, so its entry is expected; C's is not.
                     c.setOperation(2);
                     return Variant();
                 },
                 Variant(), shelltest::kRecordedFailure, {"A.setOperation", "B.setOperation"}},
        BulkCase{"OperandGetFromTheFirst", 3, [](Held& h) { h.cmds[0]->operands.emplace_back("NameID", Variant(int32_t(4))); },
                 operand, Variant(int32_t(4)), 0, {"A.Operand(NameID)"}},
        BulkCase{"OperandLetNameUnchangedFailureStops", 3, failing(1, "setOperand"),
                 [](TravinLib::IAppCommand& c) {
                     // The name is handed on as written. The held commands must see nameid and not
                     // a spelling of the composite's choosing.
                     c.setOperand("nameid", Variant(int32_t(4)));
                     return Variant();
                 },
                 Variant(), shelltest::kRecordedFailure, {"A.setOperand(nameid)", "B.setOperand(nameid)"}},
        BulkCase{"RootThatIsNoDataSessionRaises13AfterTheHeldCommands", 3, nullptr,
                 [](TravinLib::IAppCommand& c) {
                     // A bare object is no data session. The held commands receive it first and
                     // the composite converts it for its own Root last, so the log is complete
                     // although the call raises.
                     c.setOperand("root", Variant(std::make_shared<com::Object>()));
                     return Variant();
                 },
                 Variant(), com::vbeTypeMismatch, {"A.setOperand(root)", "B.setOperand(root)", "C.setOperand(root)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The composite recognises Root in any case for its own field, yet passes the caller's spelling
// on, since a held command may compare names exactly, as Notify does.
TEST(BulkCommand, RootInAnyCaseReachesEachHeldCommandUnderThatNameAndSetsRoot)
{
    SessionObject session;
    for (const char* name : {"ROOT", "root", "Root"}) {
        Held h(3);
        h.bulk->AsCommand()->setOperand(name, Variant(session.root));
        EXPECT_EQ(h.bulk->Root, session.root) << name;
        for (const auto& cmd : h.cmds) {
            ASSERT_EQ(cmd->operands.size(), 1u);
            EXPECT_EQ(cmd->operands[0].first, name);
            EXPECT_EQ(cmd->operands[0].second.objectValue(), session.root);
        }
        // Nothing clears it again.
        h.bulk->AsCommand()->setOperand(name, Variant(com::ObjectPtr()));
        // A null object is a valid value that empties Root, unlike an object of the wrong class,
        // which raises a type mismatch.
        EXPECT_EQ(h.bulk->Root, nullptr);
    }
    // Another name leaves Root alone.
    Held h(1);
    // The longer name guards against a match on the first letters only.
    h.bulk->AsCommand()->setOperand("Roots", Variant(session.root));
    EXPECT_EQ(h.bulk->Root, nullptr);
}

// Checks lookup by position and by key, the refusals, and the order after a removal. Positions
// count from one while the test's vector counts from zero, so Item(2) is cmds[1].
TEST(BulkCommand, KeyedCollectionOfHeldCommands)
{
    Held h(3);
    EXPECT_EQ(h.bulk->Count(), 3);
    EXPECT_EQ(h.bulk->Item(Variant(int32_t(2))), h.cmds[1]);
    EXPECT_EQ(h.bulk->Item(Variant("~3~0")), h.cmds[2]);
    // The two kinds of miss raise different errors: a position past the end is a subscript error,
    // an unknown key an invalid call.
    EXPECT_EQ(errorOf([&] { h.bulk->Item(Variant(int32_t(4))); }), com::vbeSubscript);
    EXPECT_EQ(errorOf([&] { h.bulk->Item(Variant("~9~0")); }), com::vbeInvalidCall);

    // A held key, in any case, is refused and nothing is added.
    auto extra = std::make_shared<RecordingCommand>("D", h.log);
    EXPECT_EQ(errorOf([&] { h.bulk->Add(extra, "~1~0"); }), com::vbeKeyExists);
    EXPECT_EQ(errorOf([&] { h.bulk->Add(extra, "~1~0"); }), com::vbeKeyExists);
    EXPECT_EQ(h.bulk->Count(), 3);
    // The key ~4~0 is free, so it is the null command that is refused here; the count stays at 3.
    EXPECT_EQ(errorOf([&] { h.bulk->Add(nullptr, "~4~0"); }), com::vbeObjectNotSet);
    EXPECT_EQ(h.bulk->Count(), 3);

    // Removing B closes the gap and frees its key. A command added under that key again goes to
    // the end, giving A, C, D, and does not take B's old place.
    h.bulk->Remove("~2~0");
    std::vector<TravinLib::IAppCommandPtr> expected{h.cmds[0], h.cmds[2]};
    EXPECT_EQ(h.bulk->NewEnum(), expected);
    h.bulk->Add(extra, "~2~0");
    expected.push_back(extra);
    EXPECT_EQ(h.bulk->NewEnum(), expected);
    EXPECT_EQ(h.bulk->AsCommand()->DialogClass(), "PelmoraShell.ctlBulkCommand");
}

// The keys used elsewhere in these tests have no letters after the tilde, so case needs a test of
// its own: ~Ab is held, ~aB is refused as a duplicate, and ~AB finds the command.
TEST(BulkCommand, KeysCompareWithoutRegardToCase)
{
    Held h(0);
    auto a = std::make_shared<RecordingCommand>("A", h.log);
    h.bulk->Add(a, "~Ab");
    EXPECT_EQ(errorOf([&] { h.bulk->Add(a, "~aB"); }), com::vbeKeyExists);
    EXPECT_EQ(h.bulk->Item(Variant("~AB")), a);
}

// ---- clsNullCommand

struct NullCase {
    // One row for the null command: an optional write, then a read, often under another spelling
    // of the name. The error belongs to the write; the read that follows is expected to succeed.
    const char* name;
    const char* writeName; // nullptr: nothing written
    Variant written;
    const char* readName;
    Variant expected;
    int32_t error; // raised by the write
};

class NullCommandTable : public ::testing::TestWithParam<NullCase> {};

// The read is done after a refused write too, so the error rows also prove that a value that
// cannot be converted leaves the field at its starting value.
TEST_P(NullCommandTable, OperandNamesAndConversions)
{
    const NullCase& c = GetParam();
    auto cmd = std::make_shared<clsNullCommand>();
    if (c.writeName) {
        EXPECT_EQ(errorOf([&] { cmd->AsCommand()->setOperand(c.writeName, c.written); }), c.error);
    }
    const Variant read = cmd->AsCommand()->Operand(c.readName);
    EXPECT_EQ(read, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, NullCommandTable,
    ::testing::Values(
        NullCase{"LowerCaseWriteMixedRead", "groupid", Variant(int32_t(7)), "GroupID", Variant(int32_t(7)), 0},
        NullCase{"MixedWriteUpperRead", "GroupID", Variant(int32_t(8)), "GROUPID", Variant(int32_t(8)), 0},
        NullCase{"UpperWriteLowerRead", "GROUPID", Variant(int32_t(9)), "groupid", Variant(int32_t(9)), 0},
        NullCase{"IntegerFromText", "NameID", Variant("12"), "NAMEID", Variant(int32_t(12)), 0},
        NullCase{"IntegerRoundsHalfToEven", "TypeID", Variant(2.5), "TypeID", Variant(int32_t(2)), 0},
        NullCase{"EventIDFromInteger", "EventID", Variant(int16_t(1200)), "EventID", Variant(int32_t(1200)), 0},
        NullCase{"Instance", "instance", Variant(int32_t(3)), "Instance", Variant(int32_t(3)), 0},
        NullCase{"UnknownNameReadsEmpty", "Text", Variant("Meeting"), "Text", Variant(), 0},
        NullCase{"DtgStartFromDateText", "DtgStart", Variant("2024-03-05 10:30"), "DTGSTART",
                 Variant(com::OleDate{45356.4375}), 0},
        NullCase{"FreshNameID", nullptr, Variant(), "NameID", Variant(int32_t(0)), 0},
        NullCase{"FreshEvents", nullptr, Variant(), "Events", Variant(), 0},
        NullCase{"FreshDtgStart", nullptr, Variant(), "DtgStart", Variant(com::OleDate{0}), 0},
        NullCase{"FreshRootIsNothing", nullptr, Variant(), "Root", Variant(com::ObjectPtr()), 0},
        NullCase{"TextThatIsNoNumber", "NameID", Variant("abc"), "NameID", Variant(int32_t(0)), com::vbeTypeMismatch},
        NullCase{"BeyondThirtyTwoBits", "NameID", Variant(3e9), "NameID", Variant(int32_t(0)), com::vbeOverflow},
        NullCase{"RootThatIsNoDataSession", "Root", Variant(std::make_shared<com::Object>()), "Root",
                 Variant(com::ObjectPtr()), com::vbeTypeMismatch},
        NullCase{"RootFromANumber", "ROOT", Variant(int32_t(1)), "Root", Variant(com::ObjectPtr()), com::vbeTypeMismatch},
        NullCase{"DateThatIsNoDate", "DtgStart", Variant("soon"), "DtgStart", Variant(com::OleDate{0}), com::vbeTypeMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown operand is ignored without an error. Group is the start of GroupID and must not be
// taken for it; the fields therefore keep their zeros and Events stays empty.
TEST(NullCommand, UnknownNameChangesNoField)
{
    clsNullCommand cmd;
    cmd.setOperand("Text", Variant(int32_t(5)));
    cmd.setOperand("Group", Variant(int32_t(5)));
    EXPECT_EQ(cmd.GroupID, 0);
    EXPECT_EQ(cmd.NameID, 0);
    EXPECT_EQ(cmd.TypeID, 0);
    EXPECT_EQ(cmd.EventID, 0);
    EXPECT_EQ(cmd.Instance, 0);
    EXPECT_EQ(cmd.DtgStart, 0);
    EXPECT_TRUE(cmd.Events.isEmpty());
}

// Covers what the table leaves out: a real data session as Root, the events array, and the fixed
// answers of the actions.
TEST(NullCommand, RootAndEventsKeptAndEveryActionFalse)
{
    SessionObject session;
    auto cmd = std::make_shared<clsNullCommand>();
    TravinLib::IAppCommandPtr c = cmd->AsCommand();
    c->setOperand("root", Variant(session.root));
    EXPECT_EQ(cmd->Root, session.root);
    EXPECT_EQ(c->Operand("ROOT").objectValue(), session.root);

    Variant events = TravinLib::EventsOperand({{1200, 3}});
    c->setOperand("Events", events);
    events.array().at(0, 0) = Variant(int32_t(1)); // the command keeps its own copy
    // Had the array been shared, this read would give activity 1 instead of 1200.
    EXPECT_EQ(TravinLib::EventsFromOperand(c->Operand("events")), (std::vector<TravinLib::EventRef>{{1200, 3}}));

    // ecoCopy is 4. The operation is kept and read back, but has no effect on the answers below.
    c->setOperation(TravinLib::ecoCopy);
    EXPECT_EQ(c->Operation(), 4);
    EXPECT_EQ(c->DialogClass(), "PelmoraShell.ctlNullCommand");
    // Granted is the one true answer. Prepare's false is also what ctlNullCommand hands on from
    // Ready.
    EXPECT_TRUE(c->Granted());
    EXPECT_FALSE(c->Prepare());
    EXPECT_FALSE(c->Execute());
    EXPECT_FALSE(c->Undo());
    EXPECT_FALSE(c->Redo());
}

// ---- Notify

TEST(NotifyCommand, NamesAreExactARewriteReplacesAndEveryActionTrue)
{
    // Notify differs from the null command on both counts: names are compared exactly and unknown
    // ones are kept. So events and Events are two separate operands, and EVENTS, which was not
    // written, reads empty.
    auto n = std::make_shared<Notify>();
    TravinLib::IAppCommandPtr c = n->Command();
    // Command gives the object itself under its interface, not a wrapper, so both pointers must be
    // equal.
    EXPECT_EQ(c.get(), static_cast<TravinLib::IAppCommand*>(n.get()));
    c->setOperand("events", Variant(int32_t(1)));
    c->setOperand("Events", Variant(int32_t(2)));
    EXPECT_EQ(c->Operand("events"), Variant(int32_t(1)));
    EXPECT_EQ(c->Operand("Events"), Variant(int32_t(2)));
    EXPECT_EQ(c->Operand("EVENTS"), Variant());
    // Writing a name again replaces its value, here even with another type, and leaves the other
    // spelling's value alone.
    c->setOperand("Events", Variant("second"));
    EXPECT_EQ(c->Operand("Events"), Variant("second"));
    EXPECT_EQ(c->Operand("events"), Variant(int32_t(1)));

    EXPECT_EQ(c->Operation(), 0);
    c->setOperation(TravinLib::ecoDelete);
    EXPECT_EQ(c->Operation(), 2);
    // An empty class name: this command has no dialog control, unlike the composite and the null
    // command.
    EXPECT_EQ(c->DialogClass(), "");
    EXPECT_TRUE(c->Granted());
    EXPECT_TRUE(c->Prepare());
    EXPECT_TRUE(c->Execute());
    EXPECT_TRUE(c->Undo());
    EXPECT_TRUE(c->Redo());
}

// ---- clsCommands

// A recording command that knows which identifier made it.
class FactoryCommand : public RecordingCommand {
public:
    // The base is initialised before the member, so id has been passed to it by the time
    // identifier takes the string by move. The new list gives each made command a log of its own.
    explicit FactoryCommand(QString id) : RecordingCommand(id, std::make_shared<QStringList>()), identifier(std::move(id)) {}
    QString identifier;
};

// One row for the factory: the call, and the identifier, operation and operands the made command
// must show. No value in operation means that setOperation must not be called at all, which is
// different from being called with 0.
struct FactoryCase {
    const char* name;
    std::function<TravinLib::IAppCommandPtr(clsCommands&)> call;
    const char* identifier;
    std::optional<int32_t> operation;
    QStringList operands; // "<name>=<value>"; the program's Root reads "Root=<Root>"
};

// Puts recording commands behind the identifiers the factory asks for, so a test can see what the
// factory made and what it set without the real dialogs and reports.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& reg = com::ClassRegistry::instance();
        for (const char* id : {"PelmoraDlg.InfoMessage", "PelmoraDlg.ShowMessage", "PelmoraDlg.EditGroups",
                               "PelmoraDlg.ArrangeGroups", "PelmoraDlg.EditNames", "PelmoraDlg.ArrangeNames",
                               "PelmoraDlg.EditTypes", "PelmoraDlg.ArrangeTypes", "PelmoraRpt.RepDefault",
                               "PelmoraRpt.RepGraphic", "ShellTestFactory.OwnGroups"}) {
            const QString identifier = QString::fromLatin1(id);
            // The identifier is captured by value because the creator runs long after this loop's
            // variable is gone.
            reg.registerClass(identifier, QString(), [identifier] { return std::make_shared<FactoryCommand>(identifier); });
        }
        // The factory hands the program's Root to its commands, so it has to be in the shared
        // state before a test calls a member.
        State().Root = m_session.root;
    }

    // Writes a redirect into the settings file that the environment variable names: the class cls
    // is then to be made from the identifier id. Tests may call it after the factory has been
    // used; the next creation follows it.
    void plugin(const QString& cls, const QString& id)
    {
        registry::SettingsStore(m_session.settingsFile())
            .setString(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora\\Plugins"), cls, id);
    }

    // Gives null, after recording a failure, when the command did not come from the registrations
    // in SetUp. ASSERT cannot be used here, as it needs a function that returns nothing.
    static std::shared_ptr<FactoryCommand> made(const TravinLib::IAppCommandPtr& cmd)
    {
        auto f = std::dynamic_pointer_cast<FactoryCommand>(cmd);
        EXPECT_TRUE(f) << "not made by the test's registration";
        return f;
    }

    // Turns the recorded operands into text in the order they were set, so a wrong order fails as
    // well as a wrong value.
    static QStringList operandsOf(const FactoryCommand& cmd)
    {
        QStringList out;
        for (const auto& [name, value] : cmd.operands) {
            // Root is recognised by identity and written as a fixed word. The check for a null
            // object keeps an empty operand from passing as the program's Root when that is empty
            // too.
            const bool programRoot = value.isObject() && value.objectValue() && value.objectValue() == State().Root;
            out << name + "=" + (programRoot ? QStringLiteral("<Root>") : value.debugText());
        }
        return out;
    }

    // Declared first, so it is set up before the session and the factory and outlives them both.
    ScopedShellState m_state;
    SessionObject m_session;
    clsCommands m_factory;
};

// FactoryTest derives from the plain Test class, so adding the parameter interface here lets the
// same set-up serve both the table and the single tests below.
class FactoryTable : public FactoryTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(FactoryTable, IdentifierOperationAndOperandsInOrder)
{
    const FactoryCase& c = GetParam();
    auto cmd = made(c.call(m_factory));
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->identifier, c.identifier);
    // opSet tells an operation that was set from one that was left alone, so a report that
    // receives any operation fails its row.
    EXPECT_EQ(cmd->opSet ? std::optional<int32_t>(cmd->op) : std::nullopt, c.operation);
    EXPECT_EQ(operandsOf(*cmd), c.operands);
    // The operation comes before the operands.
    if (c.operation) {
        // value(0) gives an empty string for an empty log, so a missing call shows up as a failed
        // comparison and not as an access past the end.
        EXPECT_EQ(cmd->log().value(0), QString::fromLatin1(c.identifier) + ".setOperation") << cmd->log().join(", ").toStdString();
    }
}

// Builds the expected operands of a row. Root goes in front because the factory sets it before the
// others in each of these commands; ops({}) is thus a command with Root alone.
QStringList ops(std::initializer_list<std::pair<const char*, Variant>> list)
{
    QStringList out{"Root=<Root>"};
    for (const auto& [n, v] : list)
        out << QString::fromLatin1(n) + "=" + v.debugText();
    return out;
}

// Inserting is operation 1, deleting 2, and editing or arranging 3. Insert, Edit and Delete of one
// kind share a class and differ in the operation and the identifiers they pass: EditName(5, 4)
// gives PelmoraDlg.EditNames with operation 3, then Root, NameID 5 and GroupID 4. A report gets no
// operation. ShowMessages uses the class ShowMessage, without the s.
INSTANTIATE_TEST_SUITE_P(
    Shell, FactoryTable,
    ::testing::Values(
        FactoryCase{"InfoMessage", [](clsCommands& f) { return f.InfoMessage(5, "Dorte"); }, "PelmoraDlg.InfoMessage", 1,
                    ops({{"NameID", Variant(int32_t(5))}, {"Name", Variant("Dorte")}})},
        FactoryCase{"ShowMessages", [](clsCommands& f) { return f.ShowMessages(4); }, "PelmoraDlg.ShowMessage", 1,
                    ops({{"NameID", Variant(int32_t(4))}})},
        FactoryCase{"Rapport", [](clsCommands& f) { return f.Rapport("RepGraphic", 3, 4); }, "PelmoraRpt.RepGraphic", std::nullopt,
                    ops({{"NameID", Variant(int32_t(3))}, {"GroupID", Variant(int32_t(4))}})},
        FactoryCase{"InsertGroup", [](clsCommands& f) { return f.InsertGroup(); }, "PelmoraDlg.EditGroups", 1, ops({})},
        FactoryCase{"EditGroup", [](clsCommands& f) { return f.EditGroup(4); }, "PelmoraDlg.EditGroups", 3,
                    ops({{"GroupID", Variant(int32_t(4))}})},
        FactoryCase{"DeleteGroup", [](clsCommands& f) { return f.DeleteGroup(6); }, "PelmoraDlg.EditGroups", 2,
                    ops({{"GroupID", Variant(int32_t(6))}})},
        FactoryCase{"ArrangeGroups", [](clsCommands& f) { return f.ArrangeGroups(7); }, "PelmoraDlg.ArrangeGroups", 3,
                    ops({{"GroupID", Variant(int32_t(7))}})},
        FactoryCase{"InsertName", [](clsCommands& f) { return f.InsertName(4); }, "PelmoraDlg.EditNames", 1,
                    ops({{"GroupID", Variant(int32_t(4))}})},
        FactoryCase{"EditName", [](clsCommands& f) { return f.EditName(5, 4); }, "PelmoraDlg.EditNames", 3,
                    ops({{"NameID", Variant(int32_t(5))}, {"GroupID", Variant(int32_t(4))}})},
        FactoryCase{"DeleteName", [](clsCommands& f) { return f.DeleteName(7, 3); }, "PelmoraDlg.EditNames", 2,
                    ops({{"NameID", Variant(int32_t(7))}, {"GroupID", Variant(int32_t(3))}})},
        FactoryCase{"ArrangeNames", [](clsCommands& f) { return f.ArrangeNames(5); }, "PelmoraDlg.ArrangeNames", 3,
                    ops({{"GroupID", Variant(int32_t(5))}})},
        FactoryCase{"InsertType", [](clsCommands& f) { return f.InsertType(4); }, "PelmoraDlg.EditTypes", 1,
                    ops({{"GroupID", Variant(int32_t(4))}})},
        FactoryCase{"EditType", [](clsCommands& f) { return f.EditType(2, 4); }, "PelmoraDlg.EditTypes", 3,
                    ops({{"TypeID", Variant(int32_t(2))}, {"GroupID", Variant(int32_t(4))}})},
        FactoryCase{"DeleteType", [](clsCommands& f) { return f.DeleteType(3, 5); }, "PelmoraDlg.EditTypes", 2,
                    ops({{"TypeID", Variant(int32_t(3))}, {"GroupID", Variant(int32_t(5))}})},
        FactoryCase{"ArrangeTypes", [](clsCommands& f) { return f.ArrangeTypes(7); }, "PelmoraDlg.ArrangeTypes", 3,
                    ops({{"GroupID", Variant(int32_t(7))}})}),
    [](const auto& info) { return std::string(info.param.name); });

// The factory remembers one report, the last one made, together with the class name as the caller
// wrote it.
TEST_F(FactoryTest, RapportReusesTheLastReportWhileTheClassNameIsExactlyTheSame)
{
    TravinLib::IAppCommandPtr first = m_factory.Rapport("RepDefault", 3, 4);
    TravinLib::IAppCommandPtr again = m_factory.Rapport("RepDefault", 5, 7);
    // It is the same object with new operands, so a caller that still holds the first one sees 5
    // and 7 too.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Operand("NameID"), Variant(int32_t(5)));
    EXPECT_EQ(again->Operand("GroupID"), Variant(int32_t(7)));

    // The other report in between replaces the remembered one.
    TravinLib::IAppCommandPtr graphic = m_factory.Rapport("RepGraphic", 3, 4);
    EXPECT_NE(graphic, first);
    TravinLib::IAppCommandPtr third = m_factory.Rapport("RepDefault", 3, 4);
    // Only one report is remembered: after RepGraphic the earlier RepDefault is forgotten and a
    // new one is made.
    EXPECT_NE(third, first);
    EXPECT_EQ(made(third)->identifier, "PelmoraRpt.RepDefault");

    // Names are compared exactly (identifiers are not: the same class is made anew).
    TravinLib::IAppCommandPtr lower = m_factory.Rapport("repdefault", 3, 4);
    EXPECT_NE(lower, third);
    // The registry finds the class in any case, so the new object still carries the registered
    // spelling.
    EXPECT_EQ(made(lower)->identifier, "PelmoraRpt.RepDefault");
    // The lower-case spelling is now the remembered one, and asking for it again gives the same
    // object.
    EXPECT_EQ(m_factory.Rapport("repdefault", 3, 4), lower);
}

TEST_F(FactoryTest, AFailedReportCreationReachesTheCallerAndKeepsThePreviousReport)
{
    TravinLib::IAppCommandPtr report = m_factory.Rapport("RepDefault", 3, 4);
    // Redirects the report to an identifier that nobody has registered, so creating it must fail.
    plugin("RepGraphic", "ShellTestFactory.Missing");
    // Caught by hand because errorOf gives only the number, and the source is checked here as
    // well.
    try {
        m_factory.Rapport("RepGraphic", 3, 4);
        FAIL() << "nothing raised";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeCantCreate);
        // The error names the identifier the setting led to, not the class that was asked for.
        EXPECT_EQ(e.source(), "ShellTestFactory.Missing");
    }
    // The remembered report may be replaced only after a creation has succeeded. Otherwise the
    // failed RepGraphic would have pushed out RepDefault and this call would make a new object.
    EXPECT_EQ(m_factory.Rapport("RepDefault", 5, 6), report);
}

// The setting goes by class name. The three members all ask for EditGroups, so one entry moves
// them together, while ArrangeGroups and EditNames have names of their own and stay where they
// were.
TEST_F(FactoryTest, PluginsSettingRedirectsTheThreeGroupMembers)
{
    plugin("EditGroups", "ShellTestFactory.OwnGroups");
    for (const TravinLib::IAppCommandPtr& cmd : {m_factory.InsertGroup(), m_factory.EditGroup(4), m_factory.DeleteGroup(4)})
        EXPECT_EQ(made(cmd)->identifier, "ShellTestFactory.OwnGroups");
    EXPECT_EQ(made(m_factory.ArrangeGroups(4))->identifier, "PelmoraDlg.ArrangeGroups");
    EXPECT_EQ(made(m_factory.EditName(5, 4))->identifier, "PelmoraDlg.EditNames");

    // EditNames has just been made from its usual identifier, so this also shows that the setting
    // is read again for a later creation and not kept from the first.
    plugin("EditNames", "ShellTestFactory.Missing");
    EXPECT_EQ(errorOf([&] { m_factory.InsertName(4); }), com::vbeCantCreate);
}

// The activity travels as a two-dimensional array: the first index picks the field, 0 for the
// activity's number and 1 for its instance, and the second picks the activity. One activity
// therefore has bounds 0 to 1 and 0 to 0.
TEST_F(FactoryTest, NotifyCarriesOneActivityAndNeitherRootNorAnOperation)
{
    TravinLib::IAppCommandPtr cmd = m_factory.Notify(1200, 3);
    ASSERT_TRUE(std::dynamic_pointer_cast<Notify>(cmd));
    const Variant events = cmd->Operand("Events");
    ASSERT_TRUE(events.isArray());
    const com::SafeArray& a = events.array();
    ASSERT_EQ(a.dims(), 2);
    // lbound and ubound count the dimensions from one, whereas at takes the indices themselves,
    // which start at zero here.
    EXPECT_EQ(a.lbound(1), 0);
    EXPECT_EQ(a.ubound(1), 1);
    EXPECT_EQ(a.lbound(2), 0);
    EXPECT_EQ(a.ubound(2), 0);
    EXPECT_EQ(a.at(0, 0), Variant(int32_t(1200)));
    EXPECT_EQ(a.at(1, 0), Variant(int32_t(3)));
    // An empty value, and not a null object, is what Notify gives for a name that was not written,
    // so this shows that Root was never set.
    EXPECT_EQ(cmd->Operand("Root"), Variant());
    EXPECT_EQ(cmd->Operation(), 0);
    EXPECT_NE(m_factory.Notify(1200, 3), cmd); // a fresh one each time
}

} // namespace
