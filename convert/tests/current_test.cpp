// A current database (a keyed file, or a server database with the server tests) converted into
// a new file database: the release 4.00 reader copies it, the super-user password's hash arrives
// unchanged, and an administrator session the old database recorded does not.
#include "convert/tests/convertfixture.h"
#include "data/Root.h"
#include "data/SuperUser.h"

#include "platform/com/oledate.h"

using com::Variant;
using datatest::Engine;

namespace {

// Keeps the reported items in the order they come, each as "type/name", so that a test can count
// one exact line after the run.
class ItemEvents : public PelmoraConvert::ConvertEvents {
public:
    void OnItem(const QString& ItemType, const QString& ItemName) override { lines << ItemType + "/" + ItemName; }
    QStringList lines;
};

// The engines of the old database and of the new one.
struct Engines {
    // Also serves as the suffix of the test's name, where gtest accepts only letters, digits and
    // underscores.
    const char* label;
    Engine source;
    Engine destination;
};

// gtest finds this by the argument's type and shows the label for a failing parameter instead of
// the raw bytes of the struct.
void PrintTo(const Engines& e, std::ostream* os)
{
    *os << e.label;
}

// Works with two databases at once: m_old is the one converted from, and the fixture's sdb is the
// one converted to. The parameter picks the engine of each.
class CurrentSource : public ::testing::TestWithParam<Engines>, protected converttest::ConvertFixture {
protected:
    void SetUp() override
    {
        // The destination comes first, and the old database is made only if that succeeded. Either
        // step can fill skip, so it is looked at once more after both. After a skip gtest leaves
        // out the test body but still calls TearDown(), which copes with an m_old that was not
        // made.
        std::string skip = start(GetParam().destination);
        if (skip.empty())
            m_old = datatest::SessionDatabase::create(GetParam().source, skip);
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override
    {
        m_old.reset();
        stop();
    }

    // Gives an SQL literal for an hour in June 2024 in the form the old database's engine stores.
    // A server gets a quoted timestamp, quotes included, so the statements must not add their own.
    // A file gets the OLE day number: when(5, 9) is 45448.375, where .375 is 9 of 24 hours.
    // Seventeen digits are enough to carry a double through text unchanged.
    QString when(int day, int hour) const
    {
        if (m_old->engine() == Engine::Postgres)
            return QStringLiteral("'2024-06-%1 %2:00:00'").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
        com::CivilDateTime c;
        c.year = 2024;
        c.month = 6;
        c.day = day;
        c.hour = hour;
        return QString::number(com::oleFromCivil(c), 'g', 17);
    }

    // Ids far from the new database's, a shared activity of two, a daily rule, an account, a
    // password hash and a session record of the old database.
    QString seed()
    {
        // Activities 40 and 41 are the shared pair: both carry cluster 40 and, as %1 and %2 occur
        // twice, the same hours on 3 June. Activity 42 stands alone on 4 June and is the one with
        // the recurrence rule. The last statement ties the private type to id 21 and records a
        // session under name 30, both ids that mean something only in the old database.
        const QStringList statements{
            R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (7, 'Lager', 1, 0))",
            R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (20, 'Møde', 255, 1), (21, 'Privat', 65280, 3))",
            R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameColor", "NameOwner") VALUES (30, 'Eva', 255, 1), (31, 'Finn', 0, 1))",
            R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (30, 7, 1), (31, 7, 2))",
            R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (20, 7, 1))",
            QStringLiteral(R"(INSERT INTO "T_Events" ("EvtID", "EvtText", "EvtType", "EvtName", "EvtStart", "EvtStop", "EvtCluster")
               VALUES (40, 'Fælles', 20, 30, %1, %2, 40), (41, 'Fælles', 20, 31, %1, %2, 40), (42, 'Alene', 20, 31, %3, %4, NULL))")
                .arg(when(3, 10), when(3, 11), when(4, 8), when(4, 9)),
            R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst", "RecurIval", "RecurParm") VALUES (42, 1, 3, 0, 0))",
            R"(INSERT INTO "T_Users" ("UserName", "UserSession", "NameID") VALUES ('eva', -1, 30))",
            R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES ('EventType.PrivateAppID', '21'), ('SuperUser.converter', '30'))",
        };
        for (const QString& s : statements)
            m_old->exec(s);
        // The password goes in through the program's own function, so the stored value has the
        // real hash format. The unit is finished before the select below reads the hash back, and
        // the caller compares the converted value with exactly what was stored.
        Velkor::DatabasePtr db = oldDatabase();
        Velkor::TransactionPtr unit = db->StartTransaction(true, QStringLiteral("Seed"));
        PelmoraData::StoreSuperUserPassword(*db, Variant(QStringLiteral("gammel")), false);
        unit->Done(true, true);
        return com::CStr(m_old->select(R"(SELECT "Value" FROM "T_Properties" WHERE "Name" = 'Password')").front().front());
    }

    Velkor::DatabasePtr oldDatabase() const
    {
        Velkor::DatabasePtr db = m_old->newDatabase();
        // A file database is opened with the key here, on each new object; a server database is
        // returned as it comes.
        if (m_old->engine() == Engine::Sqlite)
            db->setPassword(datatest::SessionDatabase::key());
        return db;
    }

    std::unique_ptr<datatest::SessionDatabase> m_old;
};

// Rows are compared by their texts, joined through the new ids, because the ids themselves change.
// A reference that was not translated would join to the wrong name or drop out of the result.
TEST_P(CurrentSource, TheSameRowsArriveUnderNewIds)
{
    const QString hash = seed();
    ASSERT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    auto c = converterOn(oldDatabase());
    ASSERT_EQ(run(*c), QString());
    EXPECT_TRUE(runLog().contains(QStringLiteral("Detected: Osprey (release 4.00)")));

    // The filter leaves out ids 1 to 3, so "Lager", once group 7, has to appear above them.
    EXPECT_EQ(column(R"(SELECT "GroupText" FROM "T_Groups" WHERE "GroupID" > 3)"), QStringList{"Lager"});
    // The order turns round: "Møde" was 20 and "Privat" 21, but "Privat" has the lower id in the
    // new database. With no filter, this also shows that there are just these two types.
    EXPECT_EQ(column(R"(SELECT "TypeText" || '/' || "TypeColor" FROM "T_Types" ORDER BY "TypeID")"),
              (QStringList{"Privat/65280", "Møde/255"}));
    // Old positions 1 and 2 both move up by 3, which keeps Eva before Finn. Name 1 is left out
    // because it is the super-user's.
    EXPECT_EQ(column(R"(SELECT n."NameText" || '#' || m."Pos" FROM "T_MapNames" m JOIN "T_Names" n ON n."NameID" = m."NameID"
                        WHERE n."NameID" > 1 AND m."Pos" > 0 ORDER BY m."Pos")"),
              (QStringList{"Eva#4", "Finn#5"})); // after the three rows of the super-user's name
    // Only whether a cluster is set can be compared, since its value was an id of the old
    // database.
    EXPECT_EQ(column(R"(SELECT n."NameText" || '/' || e."EvtText" || '/' || CASE WHEN e."EvtCluster" IS NULL THEN 'alone' ELSE 'shared' END
                        FROM "T_Events" e JOIN "T_Names" n ON n."NameID" = e."EvtName" ORDER BY e."EvtID")"),
              (QStringList{"Eva/Fælles/shared", "Finn/Fælles/shared", "Finn/Alene/alone"}));
    EXPECT_EQ(column(R"(SELECT e."EvtText" || '/' || r."RecurType" || '/' || r."RecurInst" FROM "T_Recurring" r
                        JOIN "T_Events" e ON e."EvtID" = r."RecurEvent")"),
              QStringList{"Alene/1/3"});
    // seed() adds no "converter" user; that row belongs to the login name the fixture runs under
    // and points to the super-user's name.
    EXPECT_EQ(column(R"(SELECT u."UserName" || '/' || n."NameText" FROM "T_Users" u JOIN "T_Names" n ON n."NameID" = u."NameID"
                        ORDER BY u."UserName")"),
              (QStringList{"converter/{Superuser}", "eva/Eva"}));

    // The hash is carried as it is; the old session record is not.
    EXPECT_EQ(property(QStringLiteral("Password")), Variant(hash));
    // The old record held '30', an id that in the new database could stand for another name or for
    // none.
    EXPECT_TRUE(property(QStringLiteral("SuperUser.converter")).isEmpty());
    PelmoraData::RootPtr root = PelmoraData::Root::create();
    root->setDatabase(sdb->newDatabase());
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Check"));
    root->Login(2);
    EXPECT_EQ(root->UserName(), 1);
    // Equal text alone would not show that the hash is still usable, so the old password is also
    // tried against the new database.
    EXPECT_NO_THROW(root->SuperUser(QStringLiteral("gammel"))->End());
    unit->Done(false, true);
}

TEST_P(CurrentSource, ActivitiesAreReportedWithTheirStartAsADate)
{
    seed();
    auto c = converterOn(oldDatabase());
    ItemEvents events;
    // Connected before the run, because the items are reported while Convert() works.
    c->events().connect(&events);
    ASSERT_EQ(run(*c), QString());
    com::CivilDateTime start;
    start.year = 2024;
    start.month = 6;
    start.day = 4;
    start.hour = 8;
    const QString alone = QStringLiteral("Activity-bars/") + com::CStr(Variant(com::OleDate{com::oleFromCivil(start)})) +
                          QStringLiteral(":Alene");
    // The line above builds its text with the same conversion functions, so this literal pins the
    // result down. An unconverted day number, about 45447.33 for this start, would not match.
    EXPECT_EQ(alone, QStringLiteral("Activity-bars/6/4/2024 8:00:00 AM:Alene"));
    EXPECT_EQ(events.lines.count(alone), 1) << events.lines.join(QLatin1Char('\n')).toStdString();
}

// What a current database holds beyond a release 4.00 file: phone messages, information tags,
// synchronisation rows of activities (one of a further member of a shared activity) and settings
// of the office's own.
TEST_P(CurrentSource, MessagesTagsSyncRowsAndSettingsArrive)
{
    seed();
    // These rows refer to names and activities that seed() has put in. Flags of 32770 lie above
    // 32767, the largest signed 16-bit value, so a narrowing on the way would show. The second
    // message has NULL in its optional columns and goes to name 1. Activity 41 is the second
    // member of the shared pair.
    const QStringList statements{
        QStringLiteral(R"(INSERT INTO "T_Messages" ("MsgDtg", "MsgTo", "MsgFrom", "MsgContact", "MsgPhone", "MsgFlags", "MsgText")
           VALUES (%1, 30, 31, 'Hr. Holm', '555 1234', 32770, 'Ring tilbage'), (%2, 1, 30, NULL, NULL, 0, NULL))")
            .arg(when(5, 9), when(6, 14)),
        R"(INSERT INTO "T_NameInfo" ("InfoName", "InfoTag", "InfoValue", "InfoPos") VALUES (30, 'Telefon', '1234', 1), (31, 'Mail', 'finn@example.org', 2))",
        R"(INSERT INTO "T_SyncEvents" ("SyncEvent", "SyncState", "SyncForeign", "SyncExtraS", "SyncExtraN")
           VALUES (42, 1, 'ext-42', 'x', 5), (41, 0, 'ext-41', NULL, 0))",
        R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES ('Kontor.Farve', 'blå'), ('RefreshTimeout', '45'))",
    };
    for (const QString& s : statements)
        m_old->exec(s);
    auto c = converterOn(oldDatabase());
    ASSERT_EQ(run(*c), QString());

    // Joining text with NULL gives NULL, so without COALESCE the second message would come back as
    // "<null>" and hide its other columns.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT t."NameText" || '<' || f."NameText" || '/' || COALESCE(m."MsgContact", '-') || '/' ||
                                       COALESCE(m."MsgPhone", '-') || '/' || m."MsgFlags" || '/' || COALESCE(m."MsgText", '-')
                                       FROM "T_Messages" m JOIN "T_Names" t ON t."NameID" = m."MsgTo"
                                       JOIN "T_Names" f ON f."NameID" = m."MsgFrom" ORDER BY m."MsgDtg")")),
              (QStringList{"Eva<Finn/Hr. Holm/555 1234/32770/Ring tilbage", "{Superuser}<Eva/-/-/0/-"}));
    // The time a message was taken stays.
    const std::vector<datatest::Row> times = sdb->select(QStringLiteral(R"(SELECT "MsgDtg" FROM "T_Messages" ORDER BY "MsgDtg")"));
    // Stops the test here if a message is lost, because times[0] is read below.
    ASSERT_EQ(times.size(), 2u);
    // Depending on the engine the column may arrive as a date or as a number, so both are brought
    // to a day number before comparing.
    const auto ole = [](const Variant& v) { return v.isDate() ? v.dateValue() : com::CDbl(v); };
    com::CivilDateTime taken;
    taken.year = 2024;
    taken.month = 6;
    taken.day = 5;
    taken.hour = 9;
    EXPECT_DOUBLE_EQ(ole(times[0].front()), com::oleFromCivil(taken));

    EXPECT_EQ(column(R"(SELECT n."NameText" || '/' || i."InfoTag" || '/' || i."InfoValue" || '/' || i."InfoPos"
                        FROM "T_NameInfo" i JOIN "T_Names" n ON n."NameID" = i."InfoName" ORDER BY i."InfoPos")"),
              (QStringList{"Eva/Telefon/1234/1", "Finn/Mail/finn@example.org/2"}));
    // Both members of the shared activity have the text "Fælles", so the name is what proves that
    // ext-41 stayed with Finn's row and did not move to Eva's.
    EXPECT_EQ(column(R"(SELECT n."NameText" || '/' || e."EvtText" || '/' || s."SyncForeign" || '/' || s."SyncState" || '/' ||
                        COALESCE(s."SyncExtraS", '-') || '/' || s."SyncExtraN"
                        FROM "T_SyncEvents" s JOIN "T_Events" e ON e."EvtID" = s."SyncEvent"
                        JOIN "T_Names" n ON n."NameID" = e."EvtName" ORDER BY s."SyncForeign")"),
              (QStringList{"Finn/Fælles/ext-41/0/-/0", "Finn/Alene/ext-42/1/x/5"}));
    // Settings are stored as text, which is why the timeout is compared with "45" and not with a
    // number.
    EXPECT_EQ(property(QStringLiteral("Kontor.Farve")), Variant("blå"));
    EXPECT_EQ(property(QStringLiteral("RefreshTimeout")), Variant("45"));
}

#ifdef CONVERT_TEST_POSTGRES
// With a test server, each pair has the server on at least one side; the pair of two files runs
// only in the build without it.
INSTANTIATE_TEST_SUITE_P(Engines, CurrentSource,
                         ::testing::Values(Engines{"FileToServer", Engine::Sqlite, Engine::Postgres},
                                           Engines{"ServerToFile", Engine::Postgres, Engine::Sqlite},
                                           Engines{"ServerToServer", Engine::Postgres, Engine::Postgres}),
                         [](const auto& info) { return std::string(info.param.label); });
#else
// Needs no server, so the same tests can run on any machine, with separate files as the old and
// the new database.
INSTANTIATE_TEST_SUITE_P(Engines, CurrentSource, ::testing::Values(Engines{"FileToFile", Engine::Sqlite, Engine::Sqlite}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

} // namespace
