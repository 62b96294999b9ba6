// Phone messages on a seeded database of each engine: adding, the read mark, listing, reading,
// removing, and who may read, list and delete a name's messages.
#include "common/clock.h"
#include "data/Messages.h"
#include "data/tests/fixture.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <tuple>

// Tries the phone messages on each engine from allEngines(), seen by an administrator, a manager
// and an ordinary user. MessagesTestBase starts the database, gets the collection from root and
// connects a Recorder, so cases can check results, raised events and, by plain SQL, the stored
// rows. The session last given to useSession decides whose rights count; leave() switches it, so a
// case picks its reader after its last leave(). The case tables are combined with the engines, and
// each suite tells the base its engine through engineParam(). PrintTo stands in the global
// namespace, as QString does, so that gtest finds it and prints readable strings.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace PelmoraData;
using namespace datatest;
using com::Variant;

namespace {

// 9 December 2025 12:00 and a day before, as OLE dates.
constexpr double kNow = 46000.5;
// leave() passes this as the message date while the clock stands at kNow. The whole day between
// them shows which of the two was stored.
constexpr double kYesterday = kNow - 1;

// Turns each event into one line of text, so that the kind, the arguments and the order of events
// can be compared as strings.
class Recorder : public MessagesEvents {
public:
    QStringList calls;
    void OnClear(const QString& ToNameID) override { calls << QStringLiteral("OnClear(%1)").arg(ToNameID); }
    void OnAdd(int32_t MsgID, const QString& FromName, double Dtg, const QString& Text, const QString& Tlf,
               const QString& Contact, int32_t Flags) override
    {
        // Text, Tlf and Contact are filled in by a single call, so a percent sign with a digit in
        // one of them is not taken for the next placeholder. The date is printed with QString's
        // default of six significant digits, which 46000.5 just fits.
        calls << QStringLiteral("OnAdd(%1,%2,%3,%4,%5,%6,%7)")
                     .arg(MsgID)
                     .arg(FromName)
                     .arg(Dtg)
                     .arg(Text, Tlf, Contact)
                     .arg(Flags);
    }
};

// Param is an Engine alone or a tuple of an Engine and a case, so the base cannot read the engine
// from it and asks the derived class.
template <class Param>
class MessagesTestBase : public ::testing::TestWithParam<Param>, protected CollectionFixture {
protected:
    virtual Engine engineParam() const = 0;
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(engineParam() == Engine::Postgres);
        // start() returns the reason when the engine cannot be used, and an empty string when it
        // is ready.
        const std::string skip = start(engineParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        messages = root->CreateMessages();
        messages->events().connect(&rec);
    }
    // gtest calls this after a skip in SetUp too, so messages may still be null and stop() may
    // follow a start that gave up. The collection is released before stop() takes down what it
    // works on.
    void TearDown() override
    {
        messages.reset();
        stop();
    }
    // A message for `to` taken by the session `from`.
    int32_t leave(const TestSession& from, int32_t to, int32_t flags = emfUsr2, const QString& text = QStringLiteral("Call back"))
    {
        // The session stays switched after the call, so later calls run with the taker's rights
        // until the next useSession.
        useSession(from);
        return messages->AddNew(to, kYesterday, text, QStringLiteral("+45 1234"), QStringLiteral("Erik"), flags);
    }
    // Reads the column directly, because reading through Query can itself set the read mark.
    int32_t storedFlags(int32_t id)
    {
        return scalar(QStringLiteral(R"(SELECT "MsgFlags" FROM "T_Messages" WHERE "MsgID" = %1)").arg(id));
    }
    int32_t messageCount() { return scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Messages")")); }
    // Runs as the current session, which must be allowed to list this name, and raises events, so
    // rec.calls has to be cleared afterwards where they are compared.
    int32_t unread(int32_t name) { return messages->Enumerate(name, false); }

    // Being a member, the clock is set before SetUp runs. The recorder is declared before messages
    // and so outlives the collection it is connected to.
    common::ScopedClock clock{std::make_shared<common::TestClock>(kNow)};
    Recorder rec;
    MessagesPtr messages;
};

class MessagesTest : public MessagesTestBase<Engine> {
protected:
    Engine engineParam() const override { return GetParam(); }
};

TEST_P(MessagesTest, AddNewStoresTheClientsTimeAndTheTaker)
{
    const int32_t first = leave(managerSession(), kCilla);
    const int32_t second = leave(managerSession(), kCilla, emfUsr4, QString());
    EXPECT_GT(first, 0);
    // Later messages get higher IDs.
    EXPECT_GT(second, first);

    // Checked by SQL before anyone reads the message: at this point the flags are still the bare
    // 2, without the read mark.
    const std::vector<Row> rows = select(QStringLiteral(
        R"(SELECT "MsgTo", "MsgFrom", "MsgFlags", "MsgText", "MsgPhone", "MsgContact" FROM "T_Messages" WHERE "MsgID" = %1)")
                                             .arg(first));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(com::CLng(rows[0][0]), kCilla);
    // The taker is not an argument of AddNew; it comes from the session, here Bror's.
    EXPECT_EQ(com::CLng(rows[0][1]), kBror);
    EXPECT_EQ(com::CLng(rows[0][2]), 2);
    EXPECT_EQ(com::CStr(rows[0][3]), QStringLiteral("Call back"));
    EXPECT_EQ(com::CStr(rows[0][4]), QStringLiteral("+45 1234"));
    EXPECT_EQ(com::CStr(rows[0][5]), QStringLiteral("Erik"));

    // Read back through Query as the recipient: the date is the clock's, not the argument.
    useSession(userSession());
    QString to, from, text, tlf, contact;
    double dtg = 0;
    int32_t flags = 0;
    ASSERT_EQ(messages->Query(first, to, from, dtg, text, tlf, contact, flags), 1);
    EXPECT_EQ(to, QStringLiteral("Cilla"));
    EXPECT_EQ(from, QStringLiteral("Bror"));
    EXPECT_DOUBLE_EQ(dtg, kNow);
    EXPECT_EQ(flags, 2);
    ASSERT_EQ(messages->Query(second, to, from, dtg, text, tlf, contact, flags), 1);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(flags, 4);
}

// The sizes count characters: a character outside the Basic Multilingual Plane (two UTF-16
// units) counts once, as the database counts it.
TEST_P(MessagesTest, ContactAndPhoneSizesCountCharacters)
{
    useSession(managerSession());
    // 26 of these characters are 52 UTF-16 units, so a limit of 50 counted in units would refuse
    // them.
    QString emoji26;
    for (int i = 0; i < 26; ++i)
        emoji26 += QString::fromUcs4(U"\U0001F600");
    const int32_t id = messages->AddNew(kCilla, kNow, QStringLiteral("x"), emoji26, emoji26, 2);
    EXPECT_GT(id, 0);
    const std::vector<Row> rows =
        select(QStringLiteral(R"(SELECT "MsgPhone", "MsgContact" FROM "T_Messages" WHERE "MsgID" = %1)").arg(id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(com::CStr(rows[0][0]), emoji26);
    EXPECT_EQ(com::CStr(rows[0][1]), emoji26);

    // One character over the limit of 50.
    QString emoji51;
    for (int i = 0; i < 51; ++i)
        emoji51 += QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(errorOf([&] { messages->AddNew(kCilla, kNow, QStringLiteral("x"), QString(), emoji51, 2); }),
              com::vbeInvalidCall);
    // Only the first message is there; the refused one left no row.
    EXPECT_EQ(messageCount(), 1);
}

TEST_P(MessagesTest, EnumerateListsUnreadOrAllAndCountsWhatItRaises)
{
    const int32_t a = leave(managerSession(), kCilla, emfUsr1, QStringLiteral("A"));
    const int32_t b = leave(adminSession(), kCilla, emfUsr3, QStringLiteral("B"));
    // A message for Bror, which must not turn up in Cilla's list or count.
    leave(adminSession(), kBror);
    useSession(userSession());

    // Drops whatever the calls so far have recorded, so the three entries below come from this
    // Enumerate alone.
    rec.calls.clear();
    EXPECT_EQ(messages->Enumerate(kCilla, true), 2);
    ASSERT_EQ(rec.calls.size(), 3);
    // The clearing event has to come first and carries the name's ID as text. The two messages
    // after it may come in either order, hence contains().
    EXPECT_EQ(rec.calls[0], QStringLiteral("OnClear(4)"));
    EXPECT_TRUE(rec.calls.contains(QStringLiteral("OnAdd(%1,Bror,%2,A,+45 1234,Erik,1)").arg(a).arg(kNow)));
    EXPECT_TRUE(rec.calls.contains(QStringLiteral("OnAdd(%1,Alma,%2,B,+45 1234,Erik,3)").arg(b).arg(kNow)));
    EXPECT_EQ(unread(kCilla), 2);

    QString to, from, text, tlf, contact;
    double dtg = 0;
    int32_t flags = 0;
    // Reading A as its recipient sets its read mark, which brings the unread count from 2 down to
    // 1 and leaves only B to be listed.
    ASSERT_EQ(messages->Query(a, to, from, dtg, text, tlf, contact, flags), 1);
    rec.calls.clear();
    EXPECT_EQ(unread(kCilla), 1);
    EXPECT_EQ(rec.calls, (QStringList{QStringLiteral("OnClear(4)"),
                                      QStringLiteral("OnAdd(%1,Alma,%2,B,+45 1234,Erik,3)").arg(b).arg(kNow)}));
    EXPECT_EQ(messages->Enumerate(kCilla, true), 2);

    // Read or not, the array holds every message.
    const Variant keys = messages->EnumerateArray(kCilla);
    ASSERT_TRUE(keys.isArray());
    // The array starts at 0, so an upper bound of 1 means two keys.
    EXPECT_EQ(keys.array().lbound(), 0);
    EXPECT_EQ(keys.array().ubound(), 1);
}

TEST_P(MessagesTest, ANameWithoutMessages)
{
    useSession(adminSession());
    rec.calls.clear();
    EXPECT_EQ(messages->Enumerate(kDorte, true), 0);
    // The clearing event is raised even when no message follows, so a listener still empties its
    // display.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnClear(5)")});
    // With no keys the result is an empty string and not an array, so callers must test isArray()
    // before they use bounds.
    EXPECT_EQ(messages->EnumerateArray(kDorte), Variant(QString()));
    // Without arguments: name 0, which has none.
    EXPECT_EQ(messages->Enumerate(), 0);
    EXPECT_EQ(messages->EnumerateArray(), Variant(QString()));
}

TEST_P(MessagesTest, AnUnknownMessage)
{
    useSession(userSession());
    // Recognisable values, to show that Query leaves its arguments untouched when it finds no
    // message.
    QString to = QStringLiteral("t"), from = QStringLiteral("f"), text = QStringLiteral("x"), tlf = QStringLiteral("p"),
            contact = QStringLiteral("c");
    double dtg = 12.5;
    int32_t flags = 7;
    EXPECT_EQ(messages->Query(999, to, from, dtg, text, tlf, contact, flags), 0);
    EXPECT_EQ(to, QStringLiteral("t"));
    EXPECT_EQ(contact, QStringLiteral("c"));
    EXPECT_EQ(dtg, 12.5);
    EXPECT_EQ(flags, 7);

    // QueryVariant behaves differently here: it overwrites all arguments with empty values of the
    // proper type. The flags go in as text and come back as the number 0.
    Variant vTo(1), vFrom(1), vDtg(1), vText(1), vTlf(1), vContact(1), vFlags(QStringLiteral("x"));
    EXPECT_EQ(messages->QueryVariant(Variant(999), vTo, vFrom, vDtg, vText, vTlf, vContact, vFlags), 0);
    EXPECT_EQ(vTo, Variant(QString()));
    EXPECT_EQ(vContact, Variant(QString()));
    EXPECT_EQ(vDtg, Variant(com::OleDate{0}));
    EXPECT_EQ(vFlags, Variant(int32_t(0)));

    // Removing a message that does not exist is no error.
    EXPECT_NO_THROW(messages->Remove(999));
}

TEST_P(MessagesTest, QueryVariantAndRemove)
{
    const int32_t id = leave(adminSession(), kCilla, emfUsr3);
    useSession(userSession());
    Variant to, from, dtg, text, tlf, contact, flags;
    // The key may be a narrower integer than the ID itself; 16 bits are enough for the small IDs
    // of a fresh table.
    EXPECT_EQ(messages->QueryVariant(Variant(static_cast<int16_t>(id)), to, from, dtg, text, tlf, contact, flags), 1);
    EXPECT_EQ(to, Variant(QStringLiteral("Cilla")));
    EXPECT_EQ(from, Variant(QStringLiteral("Alma")));
    EXPECT_EQ(dtg, Variant(com::OleDate{kNow}));
    EXPECT_EQ(flags, Variant(int32_t(3)));
    // QueryVariant sets the read mark as Query does: 3 was handed out above, and 3 + 32768 = 32771
    // is now stored.
    EXPECT_EQ(storedFlags(id), 3 + kMessageReadMark);

    messages->Remove(id);
    EXPECT_EQ(messageCount(), 0);
}

// The read mark: what the first and the second Query hand out and leave stored, and whether
// the message counts as unread before and after.
struct MarkCase {
    const char* label;
    // Written straight into the row, so it can also be a value that AddNew refuses.
    int32_t stored;
    // Expected after the first reading and, unchanged, after the second.
    int32_t storedAfter;
    bool unreadBefore;
    bool unreadAfter;
};

class MessageReadMark : public MessagesTestBase<std::tuple<Engine, MarkCase>> {
protected:
    Engine engineParam() const override { return std::get<0>(GetParam()); }
};

TEST_P(MessageReadMark, FirstReadingSetsItOnce)
{
    const MarkCase& c = std::get<1>(GetParam());
    const int32_t id = leave(managerSession(), kCilla);
    // Replaces the flags leave() stored. SQL is used because AddNew takes only a category with or
    // without the mark, and would refuse 20000, for instance.
    exec(QStringLiteral(R"(UPDATE "T_Messages" SET "MsgFlags" = %1 WHERE "MsgID" = %2)").arg(c.stored).arg(id));
    useSession(userSession());
    // Has to be counted before the first Query, which may change the answer.
    EXPECT_EQ(unread(kCilla), c.unreadBefore ? 1 : 0);

    QString to, from, text, tlf, contact;
    double dtg = 0;
    int32_t flags = 0;
    ASSERT_EQ(messages->Query(id, to, from, dtg, text, tlf, contact, flags), 1);
    // The first reading hands out the flags as they were before marking, the second as they are
    // stored since. From 2 this gives first 2, then 32770.
    EXPECT_EQ(flags, c.stored);
    EXPECT_EQ(storedFlags(id), c.storedAfter);
    ASSERT_EQ(messages->Query(id, to, from, dtg, text, tlf, contact, flags), 1);
    EXPECT_EQ(flags, c.storedAfter);
    EXPECT_EQ(storedFlags(id), c.storedAfter);
    EXPECT_EQ(unread(kCilla), c.unreadAfter ? 1 : 0);
    // Listing everything includes the message whether it is read or not.
    EXPECT_EQ(messages->Enumerate(kCilla, true), 1);
}

// Marking adds 32768: 2 becomes 32770, and 16384, the highest value that is still marked, becomes
// 49152. 20000 lies above that limit and below the mark, so it stays as it is and goes on counting
// as unread. Flags that already carry the mark are not raised a second time.
INSTANTIATE_TEST_SUITE_P(
    Data, MessageReadMark,
    ::testing::Combine(allEngines(),
                       ::testing::Values(MarkCase{"Category2", 2, 32770, true, false},
                                         MarkCase{"Category4", 4, 32772, true, false},
                                         MarkCase{"AtTheLimit", 16384, 49152, true, false},
                                         MarkCase{"AboveTheLimitStaysUnread", 20000, 20000, true, true},
                                         MarkCase{"AlreadyRead", 32770, 32770, false, false},
                                         MarkCase{"SystemReceived", emfSysReceived, emfSysReceived, false, false})),
    [](const auto& info) {
        // engineParamName expects the parameter info of a plain Engine, so one is built from the
        // tuple's first part; the label keeps names unique within an engine.
        return engineParamName({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).label;
    });

// The flags AddNew takes: a category 1 to 4, with or without the read mark; short texts within
// the table's 50 characters. A refusal raises 5 and writes no row.
struct AddCase {
    const char* label;
    int32_t flags;
    // The number of digits in the phone argument, to try both sides of the limit of 50.
    int phoneLength;
    bool accepted;
};

class MessageAddNew : public MessagesTestBase<std::tuple<Engine, AddCase>> {
protected:
    Engine engineParam() const override { return std::get<0>(GetParam()); }
};

TEST_P(MessageAddNew, TakesOnlyACategory)
{
    const AddCase& c = std::get<1>(GetParam());
    useSession(managerSession());
    const int32_t error = errorOf([&] {
        // The contact is left empty, so a refusal can only come from the flags or the phone
        // length.
        messages->AddNew(kCilla, kNow, QStringLiteral("x"), QString(c.phoneLength, QLatin1Char('5')), QString(), c.flags);
    });
    if (c.accepted) {
        EXPECT_EQ(error, 0);
        EXPECT_EQ(messageCount(), 1);
    } else {
        EXPECT_EQ(error, com::vbeInvalidCall);
        EXPECT_EQ(messageCount(), 0);
    }
}

// Accepted flags are 1 to 4, alone or plus 32768: 32769 is 1 with the mark and 32772 is 4 with it.
// 32768 is refused because no category is left without the mark. 65537 is 65536 + 1, so its low 16
// bits alone would pass for category 1; the whole value has to be checked.
INSTANTIATE_TEST_SUITE_P(Data, MessageAddNew,
                         ::testing::Combine(allEngines(),
                                            ::testing::Values(AddCase{"One", 1, 8, true}, AddCase{"Four", 4, 8, true},
                                                              AddCase{"OneRead", 32769, 8, true},
                                                              AddCase{"FourRead", 32772, 8, true},
                                                              AddCase{"PhoneOf50", 2, 50, true},
                                                              AddCase{"Zero", 0, 8, false}, AddCase{"Five", 5, 8, false},
                                                              AddCase{"ReadMarkAlone", 32768, 8, false},
                                                              AddCase{"BeyondTheMark", 16385, 8, false},
                                                              AddCase{"SystemReceived", emfSysReceived, 8, false},
                                                              AddCase{"HighBit", 65537, 8, false},
                                                              AddCase{"PhoneOf51", 2, 51, false})),
                         [](const auto& info) {
                             return engineParamName({std::get<0>(info.param), info.index}) + "_" +
                                    std::get<1>(info.param).label;
                         });

// Who may do what with a message that Bror took for Cilla.
enum class Op { Query, Remove, Enumerate, EnumerateArray, LeaveOne };

struct RightCase {
    const char* label;
    // A function and not a finished session, because this table is built when the tests are
    // registered, before a case has started its database.
    TestSession (*session)();
    Op op;
    bool allowed;
    bool marksRead; // the stored message has its read mark afterwards
};

class MessageRights : public MessagesTestBase<std::tuple<Engine, RightCase>> {
protected:
    Engine engineParam() const override { return std::get<0>(GetParam()); }
};

TEST_P(MessageRights, RecipientAndAdministratorsOnly)
{
    const RightCase& c = std::get<1>(GetParam());
    const int32_t id = leave(managerSession(), kCilla);
    // Must follow leave(), which has switched to the manager's session. The recorder is cleared as
    // well, so a refused call can be shown to raise no event.
    useSession(c.session());
    rec.calls.clear();
    QString to, from, text, tlf, contact;
    double dtg = 0;
    int32_t flags = 0;
    int32_t error = 0;
    try {
        switch (c.op) {
        case Op::Query: EXPECT_EQ(messages->Query(id, to, from, dtg, text, tlf, contact, flags), 1); break;
        case Op::Remove: messages->Remove(id); break;
        case Op::Enumerate: EXPECT_EQ(messages->Enumerate(kCilla, true), 1); break;
        case Op::EnumerateArray: EXPECT_TRUE(messages->EnumerateArray(kCilla).isArray()); break;
        // Leaving a message needs no right over the recipient's messages, so this one is open to
        // the manager too.
        case Op::LeaveOne: messages->AddNew(kCilla, kNow, QString(), QString(), QString(), emfUsr1); break;
        }
    } catch (const com::ComError& e) {
        error = e.number();
        // The only ComError expected in these cases is the refusal, so another one fails on its
        // text as well as on its number.
        EXPECT_EQ(e.description(), QStringLiteral("You are not authorized to read or delete messages for other users."));
    }
    EXPECT_EQ(error, c.allowed ? 0 : com::appErrorNumber(kMessagesNotAuthorized));
    if (!c.allowed) {
        // The right is checked before anything is handed out: after a refusal not even OnClear has
        // been raised, and the output arguments are still empty.
        EXPECT_TRUE(rec.calls.isEmpty());
        EXPECT_EQ(to, QString());
    }
    const bool removed = c.allowed && c.op == Op::Remove;
    // One message was left at the start; an allowed Remove takes it away and LeaveOne adds a
    // second.
    EXPECT_EQ(messageCount(), removed ? 0 : c.op == Op::LeaveOne ? 2 : 1);
    if (!removed) {
        // The row can only be read if it was not removed. Its flags are 2, or 32770 once the
        // recipient has read it.
        EXPECT_EQ(storedFlags(id), c.marksRead ? 2 + kMessageReadMark : 2);
    }
}

// An administrator may read, list and remove for others, but reading does not set the mark, so the
// message stays unread for its recipient. Listing marks nothing for either of them. Bror took the
// message, yet that gives him no right to read, remove or list it.
INSTANTIATE_TEST_SUITE_P(
    Data, MessageRights,
    ::testing::Combine(
        allEngines(),
        ::testing::Values(RightCase{"RecipientReads", userSession, Op::Query, true, true},
                          RightCase{"AdministratorReadsWithoutMarking", adminSession, Op::Query, true, false},
                          RightCase{"TakerMayNotRead", managerSession, Op::Query, false, false},
                          RightCase{"RecipientRemoves", userSession, Op::Remove, true, false},
                          RightCase{"AdministratorRemoves", adminSession, Op::Remove, true, false},
                          RightCase{"TakerMayNotRemove", managerSession, Op::Remove, false, false},
                          RightCase{"RecipientLists", userSession, Op::Enumerate, true, false},
                          RightCase{"AdministratorLists", adminSession, Op::Enumerate, true, false},
                          RightCase{"OtherMayNotList", managerSession, Op::Enumerate, false, false},
                          RightCase{"OtherMayNotListKeys", managerSession, Op::EnumerateArray, false, false},
                          RightCase{"AdministratorListsKeys", adminSession, Op::EnumerateArray, true, false},
                          RightCase{"AnyoneLeavesOne", managerSession, Op::LeaveOne, true, false})),
    [](const auto& info) {
        return engineParamName({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).label;
    });

// The parameter is the Engine itself here, so engineParamName can be used as it is.
INSTANTIATE_TEST_SUITE_P(Data, MessagesTest, allEngines(), engineParamName);

} // namespace
