// The release 3.09 reader: small Jet files of that release, written by the fixture writer, are
// converted through Convert into a new database made from the template, and the new database's
// rows, the item log and the two logs are checked.
#include "convert/clsRel309.h"
#include "convert/tests/convertfixture.h"
#include "convert/tests/oldrelease.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "platform/ado/ado.h"

#include <QFile>

using com::Variant;
using converttest::date;
using converttest::OldDatabase;
using jetfixture::JetVersion;

namespace {

// Listens to one conversion and keeps what it reports: item lines as type/name in the order they
// arrive, and a count of the activity reads. It has to be connected before run, since it holds
// only what is raised after that.
class ItemEvents : public PelmoraConvert::ConvertEvents {
public:
    void OnItem(const QString& ItemType, const QString& ItemName) override { lines << ItemType + "/" + ItemName; }
    void OnAction(const QString& ActionText) override
    {
        // The count goes up once per window of ids, also for a window that holds no activities, so
        // it shows how often the reader went to the Events table and not how many rows it found.
        if (ActionText == QStringLiteral("Reading activity-bars"))
            ++batches;
    }
    QStringList lines;
    int batches = 0;
};

class Rel309Test : public converttest::ConvertTest {
protected:
    // Only names the path; there is no file until OldDatabase::write is called with it.
    QString oldFile() const { return m_dir.filePath(QStringLiteral("Pelmora309.mdb")); }

    // A release 3.09 database with two groups, four activity types (two that differ only in
    // case, and the private type 7), names with logins at every level, and activities that are
    // carried, swapped, lengthened and lost.
    static OldDatabase standard(JetVersion version)
    {
        OldDatabase o = OldDatabase::release309(version);
        // The two password rows differ only in case. The check at the end of the main test logs in
        // with "lower" and is refused with "clear", so the reader must tell the names apart by
        // case.
        o.row("Properties", {"EventType.PrivateAppID", "7"})
            .row("Properties", {"Password", "clear"})
            .row("Properties", {"password", "lower"})
            .row("Properties", {"RefreshTimeout", "60"});
        // Værksted has the higher id but the lower last value. It is expected first in the item
        // log and gets the lower new id, 4 against 5 for Kontor.
        o.row("Groups", {10, "Kontor", 2}).row("Groups", {20, "Værksted", 1});
        // The fourth value is a palette index: 1 becomes 800000, 5 becomes FFFF00 and 17 becomes
        // 80FFFF. MØDE is merged into Møde, which keeps its own colour and ends up in both groups,
        // Kontor and Værksted.
        o.row("EventTypes", {1, "Møde", 10, 1, 1})
            .row("EventTypes", {2, "MØDE", 20, 17, 2})
            .row("EventTypes", {7, "Ferie", 10, 5, 3})
            .row("EventTypes", {3, "Kursus", 20, 17, 4});
        // Login accounts (group 0), then names; columns NameID, Name, GroupID, LogonNumber,
        // BackColor, Permissions, Pos.
        o.row("Names_", {100, "anna", 0, 0, 0, 3, 1})
            .row("Names_", {101, "bo", 0, 0, 0, 2, 2})
            .row("Names_", {102, "carl", 0, 0, 0, 1, 3})
            .row("Names_", {103, "dora", 0, 0, 0, Variant::null(), 4})
            .row("Names_", {104, "converter", 0, 0, 0, 1, 5})
            .row("Names_", {105, "ghost", 0, 0, 0, 3, 6})
            .row("Names_", {1, "Anna Holm", 10, 100, 0xFF, 0, 10})
            .row("Names_", {2, "Bo Berg", 10, 101, 0xFF00, 0, 11})
            .row("Names_", {3, "Carl Dam", 20, 102, -1, 0, 12})
            .row("Names_", {4, "Dora Lund", 20, 103, 0x123456, 0, 13})
            .row("Names_", {5, "Conny Vest", 20, 104, 0, 0, 14})
            .row("Names_", {6, "Carl igen", 10, 102, 0, 0, 15});
        // Fills the ten columns of Events in their order; the last four values are the same for
        // every activity here. The eighth column is the ExchangeMsgID that a later test removes.
        auto event = [&](int id, int name, int type, Variant start, Variant stop, Variant text) {
            o.row("Events", {id, name, type, start, stop, text, 0, Variant::null(), 0, Variant::null()});
        };
        event(1, 1, 1, date(2024, 3, 4, 9), date(2024, 3, 4, 10), "Planlægning");
        // The stop lies before the start, so the two are exchanged and the activity runs from
        // 10:00 to 11:00. Its type 2 arrives as the merged Møde.
        event(2, 2, 2, date(2024, 3, 4, 11), date(2024, 3, 4, 10), "Omvendt");
        // Start and stop are equal; the stop is moved on by one minute, to 12:01.
        event(3, 3, 3, date(2024, 3, 5, 12), date(2024, 3, 5, 12), "Kort");
        event(4, 4, 7, date(2024, 3, 6, 8), date(2024, 3, 6, 16), "Fri");
        // Without a stop the activity is dropped and noted in the item log as "Uden slut(5)", with
        // its old id.
        event(5, 1, 1, date(2024, 3, 7, 8), Variant::null(), "Uden slut");
        // There is no type 99, so this one is dropped and logged in the same way.
        event(6, 1, 99, date(2024, 3, 7, 9), date(2024, 3, 7, 10), "Forældreløs");
        // A null text arrives as an empty string and not as null. The name is carl's second one,
        // which must still keep its activities.
        event(7, 6, 3, date(2024, 3, 8, 9), date(2024, 3, 8, 10), Variant::null());
        return o;
    }

    QStringList rows(const QString& sql) { return column(sql); }

    // QTemporaryDir deletes the folder with the Jet file in it when the test object goes, so no
    // test sees another's file.
    QTemporaryDir m_dir;
};

const QString kTypes = QStringLiteral(
    R"(SELECT "TypeText" || '/' || printf('%06X', "TypeColor") || '/' || "TypeOwner" FROM "T_Types" ORDER BY "TypeID")");
// The inner joins give no line for a type without a group. That is how the private type shows up
// as absent, although its old row names Kontor.
const QString kTypeGroups = QStringLiteral(
    R"(SELECT t."TypeText" || '@' || g."GroupText" FROM "T_MapTypes" m JOIN "T_Types" t ON t."TypeID" = m."TypeID"
       JOIN "T_Groups" g ON g."GroupID" = m."GroupID" ORDER BY t."TypeID", g."GroupID")");
const QString kNames = QStringLiteral(
    R"(SELECT "NameText" || '/' || "NameColor" || '/' || "NameOwner" FROM "T_Names" ORDER BY "NameID")");
// Group ids 1 to 3 are the standard groups, 4 is Værksted and 5 is Kontor. Level 3 puts a name in
// 1, 2 and 3, level 2 in 2 and 3, level 1 or null in 3 alone, each beside the name's own group.
// Carl igen gets only its own group, because the account carl already went to Carl Dam.
const QString kNameGroups = QStringLiteral(
    R"(SELECT n."NameText" || '@' || m."GroupID" FROM "T_MapNames" m JOIN "T_Names" n ON n."NameID" = m."NameID"
       WHERE n."NameID" > 1 ORDER BY n."NameID", m."GroupID")");
// Dates are stored as days since 1899-12-30, while strftime reads a bare number as a Julian day;
// the sum converts one to the other. For 2024-03-04 that is 45355 + 2415018.5 = 2460373.5. A null
// text would print as <null>, so an expected line ending in "/" proves an empty string.
const QString kEvents = QStringLiteral(
    R"(SELECT n."NameText" || '/' || t."TypeText" || '/' || strftime('%Y-%m-%d %H:%M', e."EvtStart" + 2415018.5)
       || '/' || strftime('%Y-%m-%d %H:%M', e."EvtStop" + 2415018.5) || '/' || coalesce(e."EvtText", '<null>')
       FROM "T_Events" e JOIN "T_Names" n ON n."NameID" = e."EvtName" JOIN "T_Types" t ON t."TypeID" = e."EvtType"
       ORDER BY e."EvtID")");
const QString kUsers = QStringLiteral(
    R"(SELECT u."UserName" || '/' || coalesce(n."NameText", '<none>') FROM "T_Users" u
       LEFT JOIN "T_Names" n ON n."NameID" = u."NameID" ORDER BY u."UserName", u."UserID")");

// Runs the same content through both Jet file formats; the expected values are the same for the
// two.
class Rel309Versions : public Rel309Test, public ::testing::WithParamInterface<JetVersion> {};

// The whole release: properties, groups, types with the palette and the private type, names,
// activities (swapped, lengthened, lost), accounts with their levels, the logs.
TEST_P(Rel309Versions, CarriesEveryKindIntoTheNewDatabase)
{
    standard(GetParam()).write(oldFile());
    auto c = converterOn(oldFile());
    ItemEvents events;
    c->events().connect(&events);
    // run answers the error text, empty on success. A failure stops the test here, since the
    // checks below all read the converted database.
    ASSERT_EQ(run(*c), QString());

    EXPECT_EQ(property(QStringLiteral("RefreshTimeout")), Variant("60"));
    // The source file says Perrine; its Version row must not replace the new database's own.
    EXPECT_EQ(property(QStringLiteral("Version")), Variant("Osprey"));
    // Read from the new database after the run, so the comparison with Ferie's id does not depend
    // on a fixed number.
    const QString privateId = com::CStr(property(QStringLiteral("EventType.PrivateAppID")));

    EXPECT_EQ(rows(kTypes), (QStringList{"Ferie/FFFF00/2", "Møde/800000/3", "Kursus/80FFFF/3"}));
    EXPECT_EQ(com::CStr(scalar(R"(SELECT "TypeID" FROM "T_Types" WHERE "TypeText" = 'Ferie')")), privateId);
    EXPECT_EQ(rows(kTypeGroups), (QStringList{"Møde@Værksted", "Møde@Kontor", "Kursus@Værksted"}));
    EXPECT_EQ(rows(R"(SELECT "GroupText" || '/' || "GroupOwner" FROM "T_Groups" WHERE "GroupID" > 3 ORDER BY "GroupID")"),
              (QStringList{"Værksted/3", "Kontor/3"}));

    // The first row is name 1, the new database's own, and is skipped. Colours are copied as
    // numbers: 0x123456 reads 1193046, and -1 stays -1.
    EXPECT_EQ(rows(kNames).mid(1), (QStringList{"Anna Holm/255/2", "Bo Berg/65280/2", "Carl Dam/-1/2",
                                                "Dora Lund/1193046/2", "Conny Vest/0/2", "Carl igen/0/2"}));
    // Levels 3, 2, 1 and Null; the converting user in all three standard groups.
    EXPECT_EQ(rows(kNameGroups),
              (QStringList{"Anna Holm@1", "Anna Holm@2", "Anna Holm@3", "Anna Holm@5", "Bo Berg@2", "Bo Berg@3",
                           "Bo Berg@5", "Carl Dam@3", "Carl Dam@4", "Dora Lund@3", "Dora Lund@4", "Conny Vest@1",
                           "Conny Vest@2", "Conny Vest@3", "Conny Vest@4", "Carl igen@5"}));

    EXPECT_EQ(rows(kEvents), (QStringList{"Anna Holm/Møde/2024-03-04 09:00/2024-03-04 10:00/Planlægning",
                                          "Bo Berg/Møde/2024-03-04 10:00/2024-03-04 11:00/Omvendt",
                                          "Carl Dam/Kursus/2024-03-05 12:00/2024-03-05 12:01/Kort",
                                          "Dora Lund/Ferie/2024-03-06 08:00/2024-03-06 16:00/Fri",
                                          "Carl igen/Kursus/2024-03-08 09:00/2024-03-08 10:00/"}));

    // carl logs in for two names and keeps the first; ghost logs in for none.
    const QStringList users = rows(kUsers);
    EXPECT_TRUE(users.contains(QStringLiteral("anna/Anna Holm")));
    EXPECT_TRUE(users.contains(QStringLiteral("carl/Carl Dam")));
    EXPECT_FALSE(users.contains(QStringLiteral("carl/Carl igen")));
    EXPECT_TRUE(users.contains(QStringLiteral("converter/Conny Vest")));
    EXPECT_FALSE(users.join(QLatin1Char(',')).contains(QStringLiteral("ghost")));

    // The raw bytes are compared, so the tabs, the CR LF line ends and the UTF-8 encoding are part
    // of what is checked. The number in brackets is the activity's old id.
    EXPECT_EQ(QString::fromUtf8(fileBytes(c->LogFile())),
              QStringLiteral("Activity-bars\tNo resource\tDeleted\t\tUden slut(5)\r\n"
                             "Activity-bars\tNo resource\tDeleted\t\tForældreløs(6)\r\n"
                             "Accounts\tNot specified\tNot specified\t\tghost\r\n"));

    // The converting user's account is tied to this name, so the Attach line of the run log
    // carries the name's new id.
    const QString conny = com::CStr(scalar(R"(SELECT "NameID" FROM "T_Names" WHERE "NameText" = 'Conny Vest')"));
    // The 4.00 reader still gets its line after the 3.09 reader has done the work, but it answers
    // True with no Detected or StartTransaction line: the file is converted once.
    EXPECT_EQ(runLog(), (QStringList{"Starting convert:" + oldFile() + "->" + sdb->newDatabase()->Name(),
                                     "Release 3.09: ", "Detected: Perrine (release 3.09)", "StartTransaction",
                                     "Properties converted", "Login", "Hollydays converted", "Converting Groups",
                                     "Converting EventTypes", "Converting Names", "Converting Events",
                                     "Converting Accounts", "Conversion done", "Attach: converter:" + conny,
                                     "Transaction committed", "True", "Release 4.00: ", "True"}));

    // Built with CStr so that the expected text follows whatever date format that conversion
    // gives.
    const QString day1 = com::CStr(date(2024, 3, 4, 9));
    // MØDE is reported although it is merged into Møde, whereas the private type Ferie is not
    // reported at all.
    const QStringList expected{"Group/Værksted", "Group/Kontor", "Activities/Møde", "Activities/MØDE",
                               "Activities/Kursus", "Resources/Anna Holm", "Resources/Bo Berg", "Resources/Carl Dam",
                               "Resources/Dora Lund", "Resources/Conny Vest", "Resources/Carl igen",
                               "Activity-bars/" + day1 + ":Planlægning"};
    EXPECT_EQ(events.lines.mid(0, expected.size()), expected);
    // An account is reported once for each name that uses it, hence carl twice, and ghost not at
    // all.
    EXPECT_EQ(events.lines.mid(events.lines.size() - 6),
              (QStringList{"Accounts/anna", "Accounts/bo", "Accounts/carl", "Accounts/carl", "Accounts/dora",
                           "Accounts/converter"}));
    // Ids 1 to 7 lie in one window of a million.
    EXPECT_EQ(events.batches, 1);

    // "password" became the super-user password, as a hash; "Password" was not copied.
    const Variant hash = property(QStringLiteral("Password"));
    // stringValue is only meaningful on a string, so the type is settled first.
    ASSERT_TRUE(hash.isString());
    EXPECT_TRUE(hash.stringValue().startsWith(QStringLiteral("$argon2id$")));
    // A stored hash cannot be compared with the clear text, so the password is tried out on a Root
    // of its own: database, transaction and login first, then SuperUser.
    PelmoraData::RootPtr root = PelmoraData::Root::create();
    root->setDatabase(sdb->newDatabase());
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Check"));
    root->Login(2);
    EXPECT_THROW(root->SuperUser(QStringLiteral("clear")), com::ComError);
    EXPECT_NO_THROW(root->SuperUser(QStringLiteral("lower"))->End());
    unit->Done(false, true);
}

INSTANTIATE_TEST_SUITE_P(Jet, Rel309Versions, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) { return info.param == JetVersion::Jet3 ? "Jet3" : "Jet4"; });

TEST_F(Rel309Test, WithoutBackColorEveryNameGetsMinusOne)
{
    // The false leaves the BackColor column out of Names_, so the rows below have six values and
    // not seven.
    OldDatabase o = OldDatabase::release309(JetVersion::Jet3, false);
    o.row("Groups", {1, "Alle", 1});
    o.row("Names_", {1, "Eva", 1, 0, 0, 1}).row("Names_", {2, "Finn", 1, 0, 0, 2});
    o.write(oldFile());
    auto c = converterOn(oldFile());
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(rows(kNames).mid(1), (QStringList{"Eva/-1/2", "Finn/-1/2"}));
}

// Activities are read in windows of a million ids: ids 5 and 2,500,000 take three calls, each
// committed on its own.
TEST_F(Rel309Test, ActivitiesComeInWindowsOfAMillionIds)
{
    OldDatabase o = OldDatabase::release309(JetVersion::Jet3);
    o.row("Groups", {1, "Alle", 1});
    // The type and the name must exist, or both activities would be dropped as lost and the window
    // count would prove little.
    o.row("EventTypes", {1, "Møde", 1, 1, 1});
    o.row("Names_", {1, "Eva", 1, 0, 0, 0, 1});
    o.row("Events", {5, 1, 1, date(2024, 1, 2, 8), date(2024, 1, 2, 9), "Først", 0, Variant::null(), 0, Variant::null()});
    o.row("Events",
          {2500000, 1, 1, date(2024, 1, 3, 8), date(2024, 1, 3, 9), "Sidst", 0, Variant::null(), 0, Variant::null()});
    o.write(oldFile());
    auto c = converterOn(oldFile());
    ItemEvents events;
    c->events().connect(&events);
    ASSERT_EQ(run(*c), QString());
    // The first and the third window hold one activity each; the second is empty and still takes a
    // call.
    EXPECT_EQ(events.batches, 3);
    EXPECT_EQ(rows(R"(SELECT "EvtText" FROM "T_Events" ORDER BY "EvtID")"), (QStringList{"Først", "Sidst"}));
}

// A step that needs a table or column the file lacks ends the conversion with the engine's error
// naming it; what was committed before stays.
TEST_F(Rel309Test, AMissingColumnEndsTheConversionNamingIt)
{
    OldDatabase o = OldDatabase::release309(JetVersion::Jet3);
    o.row("Groups", {1, "Alle", 1});
    // The column is taken out of the table definition before the file is written. No Events row
    // has been added, so no row is left with a value too many.
    for (auto& t : o.db.tables)
        if (t.name == QStringLiteral("Events"))
            t.columns.erase(t.columns.begin() + 7); // ExchangeMsgID
    o.write(oldFile());
    auto c = converterOn(oldFile());
    const QString text = run(*c);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot convert database("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ExchangeMsgID"))) << text.toStdString();
    // The groups were committed before the reader came to Events, so the failure there does not
    // take them back.
    EXPECT_EQ(rows(R"(SELECT "GroupText" FROM "T_Groups" WHERE "GroupID" > 3)"), QStringList{"Alle"});
}

TEST_F(Rel309Test, APaletteIndexOutsideTheTableEndsTheConversion)
{
    OldDatabase o = OldDatabase::release309(JetVersion::Jet3);
    o.row("Groups", {1, "Alle", 1});
    // Index 17 is converted in the standard database, so 18 is the nearest value above one known
    // to work.
    o.row("EventTypes", {1, "Møde", 1, 18, 1});
    o.write(oldFile());
    auto c = converterOn(oldFile());
    EXPECT_NE(run(*c), QString());
    EXPECT_EQ(rows(R"(SELECT "TypeText" FROM "T_Types" WHERE "TypeText" = 'Møde')"), QStringList());
}

// Detect answers from the Version row alone and never raises.
struct DetectCase {
    const char* label;
    // Empty and null are different cases here: Empty writes no Version row, null writes a row
    // whose value is null.
    Variant version; // Empty: no row
    bool withTable;
    bool detected;
};

// GoogleTest finds this by the argument's namespace and prints the label in its messages in place
// of the struct's raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.label;
}

class Rel309Detect : public Rel309Test, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(Rel309Detect, AnswersFromTheVersionRow)
{
    OldDatabase o = OldDatabase::release309(JetVersion::Jet3, true, GetParam().version);
    if (!GetParam().withTable)
        o.without(QStringLiteral("Properties"));
    o.write(oldFile());
    // The connection is passed on unopened, with only its string set; opening it is left to
    // Detect.
    auto source = std::make_shared<ado::Connection>();
    source->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + oldFile());
    PelmoraConvert::clsRel309 reader({});
    EXPECT_EQ(reader.Detect(source), GetParam().detected);
}

// The name must match exactly, in case and to the last blank, yet a row with a null value counts
// as a match. The labels double as test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rel309Detect,
    ::testing::Values(DetectCase{"Perrine", Variant("Perrine"), true, true},
                      DetectCase{"OtherCase", Variant("perrine"), true, false},
                      DetectCase{"TrailingBlank", Variant("Perrine "), true, false},
                      DetectCase{"NullValue", Variant::null(), true, true},
                      DetectCase{"NoRow", Variant(), true, false},
                      DetectCase{"NoTable", Variant("Perrine"), false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Rel309Test, DetectOfAConnectionThatCannotOpenAnswersFalse)
{
    // The folder "missing" is never created, so opening must fail. Detect has to turn that into
    // False, as it does for a null connection.
    auto source = std::make_shared<ado::Connection>();
    source->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                                m_dir.filePath(QStringLiteral("missing/none.mdb")));
    PelmoraConvert::clsRel309 reader({});
    EXPECT_FALSE(reader.Detect(source));
    EXPECT_FALSE(reader.Detect(nullptr));
}

// A source of neither release: both readers answer False and Convert raises 3091 "(/x0)".
TEST_F(Rel309Test, ASourceOfNeitherReleaseIsRefused)
{
    OldDatabase::release309(JetVersion::Jet4, true, Variant("Lynx")).write(oldFile());
    auto c = converterOn(oldFile());
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(/x0)"));
    // The first entry, which holds the two paths, is skipped. With both readers answering False,
    // no StartTransaction follows.
    EXPECT_EQ(runLog().mid(1), (QStringList{"Release 3.09: ", "False", "Release 4.00: ", "False"}));
}

} // namespace
