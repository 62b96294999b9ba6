// The release 4.00 reader: Jet 4 files of that release, written by the fixture writer, converted
// through Convert into a new database made from the template; the new database's rows, the item
// log and the logs are checked.
#include "convert/clsRel400.h"
#include "convert/tests/convertfixture.h"
#include "convert/tests/oldrelease.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "platform/ado/ado.h"

using com::Variant;
using converttest::date;
using converttest::OldDatabase;

namespace {

// Collects the item lines and counts the activity reads, so a test can check both the order of the
// reports and the number of id windows. Connect it before the run starts.
class ItemEvents : public PelmoraConvert::ConvertEvents {
public:
    void OnItem(const QString& ItemType, const QString& ItemName) override { lines << ItemType + "/" + ItemName; }
    void OnAction(const QString& ActionText) override
    {
        if (ActionText == QStringLiteral("Reading activity-bars"))
            ++batches;
    }
    QStringList lines;
    int batches = 0;
};

// A null for a row value. It is not the same as an empty Variant, which the Detect cases use to
// say that there is no row.
Variant none()
{
    return Variant::null();
}

// Base of the 4.00 tests. Unlike its 3.09 counterpart it takes no Jet version, because the files
// are Jet 4 throughout.
class Rel400Test : public converttest::ConvertTest {
protected:
    QString oldFile() const { return m_dir.filePath(QStringLiteral("Pelmora400.mdb")); }

    // Groups 1 to 3, 7 and one without a text; the private type 5, two types that differ in case,
    // one without a text; names with one lost; activities in four batches with a shared activity
    // across a batch boundary, a rule, exception rows and lost ones; accounts and sync rows.
    static OldDatabase standard()
    {
        OldDatabase o = OldDatabase::release400();
        // The password stands in clear text in the old file. The SuperUser.bo row is there to be
        // left behind: the new database must not have it.
        o.row("T_Properties", {"EventType.PrivateAppID", "5"})
            .row("T_Properties", {"Password", "hemmelig"})
            .row("T_Properties", {"RefreshTimeout", "45"})
            .row("T_Properties", {"SuperUser.bo", "7"});
        // Groups 1 to 3 overwrite the texts of the new database's own groups. Group 7 becomes 4,
        // and group 8, which has no text, becomes 5 with the text NONAME.
        o.row("T_Groups", {1, "Ledelse", 1, 0})
            .row("T_Groups", {2, "Chefer", 1, 0})
            .row("T_Groups", {3, "Alle", 2, 0})
            .row("T_Groups", {7, "Lager", 3, 0})
            .row("T_Groups", {8, none(), 3, 0});
        // The last value is the owning group and is translated along with the groups: 7 becomes 4,
        // and 0 becomes 1. Type 12 has no text and is lost, which also costs the activity and the
        // sync row that use it.
        o.row("T_Types", {5, "Privat", 0x00FF00, 3})
            .row("T_Types", {9, "Møde", 0x0000FF, 0})
            .row("T_Types", {10, "MØDE", 0xFF0000, 7})
            .row("T_Types", {12, none(), 0, 3})
            .row("T_Types", {13, "Kursus", 0x00FFFF, 3});
        // Columns are type, group and position. The old positions 5, 1 and 9 arrive as 1, 2 and 3,
        // so neither the old numbers nor their order is kept.
        o.row("T_MapTypes", {9, 7, 5}).row("T_MapTypes", {13, 3, 1}).row("T_MapTypes", {10, 1, 9});
        // Name 1 is reported but does not replace the new database's own name 1. Name 4 has no
        // text and is lost, together with activity 57.
        o.row("T_Names", {1, "Gammel super", -1, 1})
            .row("T_Names", {2, "Eva", 0xFF, 0})
            .row("T_Names", {3, "Finn", 0xFF00, 2})
            .row("T_Names", {4, none(), 0, 3})
            .row("T_Names", {6, "Gitte", 5, 3});
        o.row("T_MapNames", {2, 7, 3}).row("T_MapNames", {3, 7, 1}).row("T_MapNames", {6, 3, 1});
        // The column order differs from the 3.09 Events table: here the text follows the id, and
        // the type stands before the name.
        auto event = [&](int id, Variant text, int type, int name, Variant start, Variant stop, Variant cluster) {
            o.row("T_Events", {id, text, type, name, start, stop, cluster});
        };
        for (int id : {1, 2, 10})
            event(id, QStringLiteral("Enkelt %1").arg(id), 9, 2, date(2024, 5, id, 8), date(2024, 5, id, 9), none());
        // Activities 3, 4 and 2000 share cluster 300. The first to be read, 3, gives its values to
        // the other two.
        event(3, "Fælles", 9, 2, date(2024, 6, 3, 10), date(2024, 6, 3, 11), 300);
        // Differs from the first member in its text. It stays in the cluster for Gitte but with
        // the text "Fælles", and its own text is noted in the item log.
        event(4, "Anderledes", 9, 6, date(2024, 6, 3, 10), date(2024, 6, 3, 11), 300);
        event(5, "Uden stop", 9, 2, date(2024, 6, 4, 10), none(), none());
        // Lost because type 12 is lost. Having no text, it is logged as "(6)".
        event(6, none(), 12, 2, date(2024, 6, 5, 10), date(2024, 6, 5, 11), none());
        event(7, "Ugentlig", 13, 3, date(2024, 6, 6, 10), date(2024, 6, 6, 11), none());
        event(8, "Kort", 10, 3, date(2024, 6, 7, 10), date(2024, 6, 7, 11), none());
        // The activity that exception row {7, 0, 3, 0, 9} points to; the 9 there must become this
        // activity's new id.
        event(9, "Flyttet", 13, 3, date(2024, 6, 20, 12), date(2024, 6, 20, 13), none());
        event(57, "Meeting", 9, 4, date(2024, 6, 8, 10), date(2024, 6, 8, 11), none());
        // Lies in the fourth window of 500 ids, far from members 3 and 4, so the reader has to
        // remember the cluster from one window to the next.
        event(2000, "Fælles", 9, 3, date(2024, 6, 3, 10), date(2024, 6, 3, 11), 300);
        // RecurEvent, RecurType, RecurInst, RecurIval, RecurParm
        o.row("T_Recurring", {7, 2, 10, 0, 16})
            .row("T_Recurring", {7, 0, 3, 0, 9})
            .row("T_Recurring", {7, 0, 5, 0, 0})
            .row("T_Recurring", {3, 1, 5, 1, 0})
            .row("T_Recurring", {2000, 1, 9, 0, 0});
        // The account nobody has no name. It is dropped without a line in the item log, unlike
        // ghost in the 3.09 test, which gets one.
        o.row("T_Users", {1, "eva", -1, 2}).row("T_Users", {2, "nobody", -1, none()}).row("T_Users", {3, "finn", -1, 3});
        // The row for the lost type 12 is skipped quietly, whereas a T_MapTypes row naming a lost
        // type ends the conversion.
        o.row("T_SyncTypes", {9, 0, "cat-møde", none(), 0}).row("T_SyncTypes", {12, 0, "cat-tabt", none(), 0});
        o.row("T_SyncNames", {2, 1, "eva@example.org", "x", 2});
        return o;
    }

    int32_t id(const QString& sql) { return com::CLng(scalar(sql)); }

    QTemporaryDir m_dir;
};

// printf pads to six hex digits, so that 0x00FF00 reads 00FF00 and keeps its leading zeros.
const QString kTypes = QStringLiteral(
    R"(SELECT "TypeText" || '/' || printf('%06X', "TypeColor") || '/' || "TypeOwner" FROM "T_Types" ORDER BY "TypeID")");
const QString kTypeMaps = QStringLiteral(
    R"(SELECT t."TypeText" || '@' || m."GroupID" || '#' || m."Pos" FROM "T_MapTypes" m
       JOIN "T_Types" t ON t."TypeID" = m."TypeID" ORDER BY m."Pos")");
// Leaves out name 1 and the places at position 0, which come from a name's owner and not from a
// T_MapNames row.
const QString kNameMaps = QStringLiteral(
    R"(SELECT n."NameText" || '@' || m."GroupID" || '#' || m."Pos" FROM "T_MapNames" m
       JOIN "T_Names" n ON n."NameID" = m."NameID" WHERE n."NameID" > 1 AND m."Pos" > 0 ORDER BY m."Pos")");

TEST_F(Rel400Test, CarriesEveryKindIntoTheNewDatabase)
{
    standard().write(oldFile());
    auto c = converterOn(oldFile());
    ItemEvents events;
    c->events().connect(&events);
    ASSERT_EQ(run(*c), QString());

    // Groups 1 to 3 keep their ids and take the old texts; 7 and 8 are new.
    EXPECT_EQ(column(R"(SELECT "GroupID" || '/' || "GroupText" || '/' || "GroupOwner" FROM "T_Groups" ORDER BY "GroupID")"),
              (QStringList{"1/Ledelse/1", "2/Chefer/1", "3/Alle/2", "4/Lager/3", "5/NONAME/3"}));

    // The private type takes the old one's text and colour; owner 0 becomes group 1.
    const int32_t privateId = com::CLng(property(QStringLiteral("EventType.PrivateAppID")));
    EXPECT_EQ(id(QStringLiteral(R"(SELECT "TypeID" FROM "T_Types" WHERE "TypeText" = 'Privat')")), privateId);
    // Ordered by new id. Møde and MØDE stay two types here, each with its own colour and owner;
    // the 3.09 reader merges such a pair.
    EXPECT_EQ(column(kTypes), (QStringList{"Privat/00FF00/3", "Møde/0000FF/1", "MØDE/FF0000/4", "Kursus/00FFFF/3"}));
    // Each group in the result is the translated one: Møde's old group 7 reads 4.
    EXPECT_EQ(column(kTypeMaps), (QStringList{"Møde@4#1", "Kursus@3#2", "MØDE@1#3"}));

    // Name 1 stays the new database's own; the mapping rows' positions run over all groups (a new
    // name's places in its owner's groups come at position 0).
    EXPECT_EQ(column(R"(SELECT "NameText" || '/' || "NameColor" || '/' || "NameOwner" FROM "T_Names" ORDER BY "NameID")"),
              (QStringList{"{Superuser}/-1/1", "Eva/255/1", "Finn/65280/2", "Gitte/5/3"}));
    // Positions count on across groups: Gitte is alone in group 3 and still gets 3.
    EXPECT_EQ(column(kNameMaps), (QStringList{"Eva@4#1", "Finn@4#2", "Gitte@3#3"}));

    // One shared activity of three members with the first member's values.
    EXPECT_EQ(column(R"(SELECT n."NameText" || '/' || e."EvtText" FROM "T_Events" e JOIN "T_Names" n
                        ON n."NameID" = e."EvtName" WHERE e."EvtCluster" IS NOT NULL ORDER BY e."EvtID")"),
              (QStringList{"Eva/Fælles", "Gitte/Fælles", "Finn/Fælles"}));
    // COUNT(DISTINCT) ignores nulls, so only shared activities count, and the three members must
    // carry one and the same new cluster number.
    EXPECT_EQ(id(QStringLiteral(R"(SELECT COUNT(DISTINCT "EvtCluster") FROM "T_Events")")), 1);
    // New ids follow the old ones: 1, 2, 7, 8, 9 and 10 come out in that order, and 5, 6 and 57
    // are gone.
    EXPECT_EQ(column(R"(SELECT "EvtText" FROM "T_Events" WHERE "EvtCluster" IS NULL ORDER BY "EvtID")"),
              (QStringList{"Enkelt 1", "Enkelt 2", "Ugentlig", "Kort", "Flyttet", "Enkelt 10"}));

    // The weekly rule (a periodic rule keeps no parameter) and its exception rows: the occurrence numbers stay, the split-off id is
    // translated and 0 stays 0.
    const int32_t weekly = id(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtText" = 'Ugentlig')"));
    // The new id is looked up because the lost activities before it shift the numbering.
    const int32_t moved = id(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtText" = 'Flyttet')"));
    // Row {7, 2, 10, 0, 16} is the rule and arrives as 2/10/0/0. In the exception rows 3 and 5 are
    // occurrence numbers; the 9 is replaced by the id found above.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "RecurType" || '/' || "RecurInst" || '/' || "RecurIval" || '/' ||
                                       "RecurParm" FROM "T_Recurring" WHERE "RecurEvent" = %1
                                       ORDER BY "RecurType" DESC, "RecurInst")")
                         .arg(weekly)),
              (QStringList{"2/10/0/0", QStringLiteral("0/3/0/%1").arg(moved), "0/5/0/0"}));
    // The shared activity's rule comes from its first member, once.
    EXPECT_EQ(column(R"(SELECT DISTINCT r."RecurType" || '/' || r."RecurInst" || '/' || r."RecurIval" FROM "T_Recurring" r
                        JOIN "T_Events" e ON e."EvtID" = r."RecurEvent" WHERE e."EvtCluster" IS NOT NULL)"),
              QStringList{"1/5/1"});

    // The converting user has no account in the old file and is therefore tied to name 1; in the
    // 3.09 test it had one and went to its own name.
    EXPECT_EQ(column(R"(SELECT u."UserName" || '/' || n."NameText" FROM "T_Users" u JOIN "T_Names" n
                        ON n."NameID" = u."NameID" ORDER BY u."UserName")"),
              (QStringList{"converter/{Superuser}", "eva/Eva", "finn/Finn"}));
    EXPECT_EQ(column(R"(SELECT t."TypeText" || '/' || s."SyncForeign" FROM "T_SyncTypes" s
                        JOIN "T_Types" t ON t."TypeID" = s."SyncType")"),
              QStringList{"Møde/cat-møde"});
    EXPECT_EQ(column(R"(SELECT n."NameText" || '/' || s."SyncState" || '/' || s."SyncForeign" || '/' || s."SyncExtraS"
                        || '/' || s."SyncExtraN" FROM "T_SyncNames" s JOIN "T_Names" n ON n."NameID" = s."SyncName")"),
              QStringList{"Eva/1/eva@example.org/x/2"});

    // A lost type or name has no text to show, so it is logged by its old id, as in "TYPE #12".
    // The lines come in the order of the steps: types, names, then activities by id.
    EXPECT_EQ(QString::fromUtf8(fileBytes(c->LogFile())),
              QStringLiteral("Activities\tNo group\tDeleted\t\tTYPE #12\r\n"
                             "Resources\tNo group\tDeleted\t\tNAME #4\r\n"
                             "Activity-bars\tNo resource\tDeleted\t\tAnderledes(4)\r\n"
                             "Activity-bars\tNo resource\tDeleted\t\tUden stop(5)\r\n"
                             "Activity-bars\tNo resource\tDeleted\t\t(6)\r\n"
                             "Activity-bars\tNo resource\tDeleted\t\tMeeting(57)\r\n"));
    // Ids up to 2000 in windows of 500 make four reads. The second and third window are empty.
    EXPECT_EQ(events.batches, 4);
    // Neither the private type nor MØDE is reported, though both arrive in the new database.
    EXPECT_EQ(events.lines.mid(0, 6), (QStringList{"Activities/Møde", "Activities/Kursus", "Resources/Gammel super",
                                                   "Resources/Eva", "Resources/Finn", "Resources/Gitte"}));
    // Two members of the cluster have this date and text in the old file, and the activity is
    // still reported only once.
    EXPECT_EQ(events.lines.count("Activity-bars/" + com::CStr(date(2024, 6, 3, 10)) + ":Fælles"), 1);
    EXPECT_EQ(events.lines.mid(events.lines.size() - 2), (QStringList{"Accounts/eva", "Accounts/finn"}));

    // The 3.09 reader is asked first and has to answer False before the 4.00 reader gets its turn.
    // The single StartTransaction shows that only one of them converted.
    EXPECT_EQ(runLog(), (QStringList{"Starting convert:" + oldFile() + "->" + sdb->newDatabase()->Name(),
                                     "Release 3.09: ", "False", "Release 4.00: ", "Detected: Osprey (release 4.00)",
                                     "StartTransaction", "Properties converted", "Login", "Hollydays converted",
                                     "Converting Groups", "Converting EventTypes", "Converting Names",
                                     "Converting Events", "Converting Accounts", "Conversion done",
                                     "Attach: converter:1", "Transaction committed", "True"}));

    EXPECT_EQ(property(QStringLiteral("RefreshTimeout")), Variant("45"));
    EXPECT_TRUE(property(QStringLiteral("SuperUser.bo")).isEmpty());
    // The clear text of the file became the super-user password, hashed.
    EXPECT_TRUE(com::CStr(property(QStringLiteral("Password"))).startsWith(QStringLiteral("$argon2id$")));
    // As the property holds a hash, the password is proved by using it: SuperUser has to accept
    // the clear text that stood in the old file.
    PelmoraData::RootPtr root = PelmoraData::Root::create();
    root->setDatabase(sdb->newDatabase());
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Check"));
    root->Login(2);
    EXPECT_NO_THROW(root->SuperUser(QStringLiteral("hemmelig"))->End());
    unit->Done(false, true);
}

// A phone message goes with a name that did not arrive (name 4 has no text), whichever of its two
// names that is; one between two names that arrived is copied.
TEST_F(Rel400Test, AMessageGoesWithEitherOfItsNamesThatDidNotArrive)
{
    using jetfixture::Column;
    using jetfixture::ColumnType;
    OldDatabase o = standard();
    // The standard database has no T_Messages, and conversions without the table succeed, so it is
    // added here with its columns and no rows. It must be in place before the rows below are
    // added.
    o.db.tables.push_back(jetfixture::Table{
        QStringLiteral("T_Messages"),
        {Column{QStringLiteral("MsgDtg"), ColumnType::DateTime, 0}, Column{QStringLiteral("MsgTo"), ColumnType::Long, 0},
         Column{QStringLiteral("MsgFrom"), ColumnType::Long, 0}, Column{QStringLiteral("MsgContact"), ColumnType::Text, 50},
         Column{QStringLiteral("MsgPhone"), ColumnType::Text, 50}, Column{QStringLiteral("MsgFlags"), ColumnType::Long, 0},
         Column{QStringLiteral("MsgText"), ColumnType::Text, 255}},
        {}});
    // The second value is the receiver and the third the sender. Name 4 is the sender in the first
    // row and the receiver in the second, so only the third row has two names that arrive.
    o.row("T_Messages", {date(2024, 6, 3, 9), 2, 4, "Til Eva", none(), 0, "fra den tabte"})
        .row("T_Messages", {date(2024, 6, 3, 10), 4, 3, "Til den tabte", none(), 0, "fra Finn"})
        .row("T_Messages", {date(2024, 6, 3, 11), 2, 3, "Til Eva", none(), 0, "fra Finn"});
    o.write(oldFile());
    auto c = converterOn(oldFile());
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(column(R"(SELECT t."NameText" || '<' || f."NameText" || '/' || m."MsgText" FROM "T_Messages" m
                        JOIN "T_Names" t ON t."NameID" = m."MsgTo" JOIN "T_Names" f ON f."NameID" = m."MsgFrom")"),
              QStringList{"Eva<Finn/fra Finn"});
    // The joins above would hide a message that points to a name which is not there; the plain
    // count shows that none was copied.
    EXPECT_EQ(column(R"(SELECT COUNT(*) FROM "T_Messages")"), QStringList{"1"});
}

// Ids 1 to 10 and 2000 take four calls; an empty table one.
struct BatchCase {
    const char* label;
    std::vector<int> ids;
    // The number of reads expected. It depends on the highest id and not on how many rows there
    // are.
    int calls;
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.label;
}

class Rel400Batches : public Rel400Test, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Rel400Batches, ActivitiesComeInWindowsOf500Ids)
{
    OldDatabase o = OldDatabase::release400();
    o.row("T_Types", {1, "Møde", 0, 0});
    // The name has id 2 because name 1 is not carried over: the new database keeps its own.
    o.row("T_Names", {2, "Eva", 0, 0});
    for (int i : GetParam().ids)
        o.row("T_Events", {i, QString::number(i), 1, 2, date(2024, 1, 1, 8), date(2024, 1, 1, 9), none()});
    o.write(oldFile());
    auto c = converterOn(oldFile());
    ItemEvents events;
    c->events().connect(&events);
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(events.batches, GetParam().calls);
    QStringList texts;
    for (int i : GetParam().ids)
        texts << QString::number(i);
    // Each text is the old id, so comparing the lists shows that no activity was skipped or read
    // twice at a window's edge, and that the order was kept.
    EXPECT_EQ(column(R"(SELECT "EvtText" FROM "T_Events" ORDER BY "EvtID")"), texts);
}

// The first window ends with id 500: {1, 500} takes one call, {500, 501} two. Eleven rows up to id
// 2000 take four, the last window being 1501 to 2000.
INSTANTIATE_TEST_SUITE_P(Cases, Rel400Batches,
                         ::testing::Values(BatchCase{"Empty", {}, 1},
                                           BatchCase{"OneToTenAnd2000", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2000}, 4},
                                           BatchCase{"Exactly500", {1, 500}, 1}, BatchCase{"Just501", {500, 501}, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

struct DetectCase {
    const char* label;
    // A null value, on the other hand, writes a row, and that row is accepted.
    Variant version; // Empty: no row
    bool detected;
};

void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.label;
}

class Rel400Detect : public Rel400Test, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(Rel400Detect, AnswersFromTheVersionRow)
{
    OldDatabase::release400(GetParam().version).write(oldFile());
    auto source = std::make_shared<ado::Connection>();
    source->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + oldFile());
    PelmoraConvert::clsRel400 reader({});
    EXPECT_EQ(reader.Detect(source), GetParam().detected);
}

// The same rules as for 3.09 with the other release name: an exact match in case and length, null
// accepted, no row refused.
INSTANTIATE_TEST_SUITE_P(Cases, Rel400Detect,
                         ::testing::Values(DetectCase{"Osprey", Variant("Osprey"), true},
                                           DetectCase{"TrailingBlank", Variant("Osprey "), false},
                                           DetectCase{"OtherCase", Variant("OSPREY"), false},
                                           DetectCase{"NullValue", Variant::null(), true},
                                           DetectCase{"NoRow", Variant(), false}),
                         [](const auto& info) { return std::string(info.param.label); });

// GetProperties on its own: "patched" is copied, "Patched" is not.
TEST_F(Rel400Test, PropertiesSkipOnlyPatchedInItsOwnCase)
{
    OldDatabase o = OldDatabase::release400();
    o.row("T_Properties", {"patched", "small"}).row("T_Properties", {"Patched", "old"});
    o.write(oldFile());
    auto source = std::make_shared<ado::Connection>();
    source->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + oldFile());
    // An empty function is enough here, because this test calls the reader's steps itself and does
    // not go through a whole conversion.
    auto reader = std::make_shared<PelmoraConvert::clsRel400>(std::function<int32_t()>());
    // Must come before GetProperties: this is the only call that gives the reader its source
    // connection. A failure stops the test, as there would be nothing to read from.
    ASSERT_TRUE(reader->Detect(source));
    PelmoraData::RootPtr root = PelmoraData::Root::create();
    root->setDatabase(sdb->newDatabase());
    // The reader writes through this Root, so it needs both its database and an open transaction
    // before GetProperties runs.
    reader->setRoot(root);
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Check"));
    reader->GetProperties(nullptr);
    // The transaction is finished before the new database is queried for the result.
    unit->Done(true, true);
    EXPECT_EQ(column(R"(SELECT "Name" || '=' || "Value" FROM "T_Properties" WHERE "Name" = 'patched')"),
              QStringList{"patched=small"});
}

// The failures the release makes end a conversion: a mapping row naming a lost type, a rule row
// of no known rule type, a null owner. The error names its cause.
struct FailCase {
    const char* label;
    // Puts one fault into a database that is otherwise fit for conversion, so the failure can be
    // laid to that change alone.
    std::function<void(OldDatabase&)> change;
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.label;
}

class Rel400Failures : public Rel400Test, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Rel400Failures, EndTheConversion)
{
    OldDatabase o = OldDatabase::release400();
    o.row("T_Types", {1, "Møde", 0, 0});
    o.row("T_Names", {2, "Eva", 0, 0});
    o.row("T_Events", {1, "Et", 1, 2, date(2024, 1, 1, 8), date(2024, 1, 1, 9), none()});
    // Has to run before write, since the change is made to the tables in memory.
    GetParam().change(o);
    o.write(oldFile());
    auto c = converterOn(oldFile());
    const QString text = run(*c);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot convert database("))) << text.toStdString();
    // The ending "(/x0)" is what Convert gives when neither reader knows the file. Ruling it out
    // shows that the file was recognised and the conversion itself failed with a cause.
    EXPECT_FALSE(text.endsWith(QStringLiteral("(/x0)"))) << "[" << text.toStdString() << "]";
}

// Near neighbours of these cases are accepted elsewhere: an owner of 0 becomes group 1 but a null
// owner fails, and a file may lack T_Messages but not T_SyncNames.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rel400Failures,
    ::testing::Values(FailCase{"MappingOfALostType",
                               [](OldDatabase& o) {
                                   // Without a text the type is lost, which alone is only logged;
                                   // the mapping row added next is what ends the conversion.
                                   o.row("T_Types", {12, none(), 0, 0});
                                   o.row("T_MapTypes", {12, 3, 1});
                               }},
                      FailCase{"UnknownRuleType", [](OldDatabase& o) { o.row("T_Recurring", {1, 9, 1, 0, 0}); }},
                      FailCase{"NullOwner", [](OldDatabase& o) { o.row("T_Names", {3, "Finn", 0, none()}); }},
                      FailCase{"MissingTable", [](OldDatabase& o) { o.without(QStringLiteral("T_SyncNames")); }}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
