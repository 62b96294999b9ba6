// Demonstration data: a converter whose source names no database fills the new database with the
// example organisation, in the language of the root's texts, and attaches the running user to
// its first name.
#include "convert/clsPopulate.h"
#include "convert/tests/convertfixture.h"

#include "data/Root.h"
#include "interfaces/IResources.h"

#include <QFile>
#include <QHash>

using namespace converttest;
using PelmoraConvert::Converter;

namespace {

// A stand-in for the Danish language pack: its texts for the example's ids, the built-in table
// for the rest.
class DanishTexts : public TravinLib::IResources {
public:
    // The fallback must not be null, because GetString calls it on every lookup outside the user
    // names.
    explicit DanishTexts(TravinLib::IResourcesPtr fallback) : m_fallback(std::move(fallback)) {}
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    // 1030 is the Windows locale id of Danish.
    int32_t LocaleID() override { return 1030; }
    QString GetString(int32_t ID) override
    {
        static const QHash<int32_t, QString> texts{{3900, "Medarbejdere"},
                                                   {3901, "Administration"},
                                                   {3902, "IT-afdeling"},
                                                   {3903, "Produktion"},
                                                   {3904, "Reservation"},
                                                   {3919, "Maskine 1"},
                                                   {3920, "Maskine 2"},
                                                   {3921, "Maskine 3"},
                                                   {3922, "Maskine 4"},
                                                   {3923, "Maskine 5"},
                                                   {3924, "Bærbar"},
                                                   {3925, "Mobiltelefon/Nokia"},
                                                   {3926, "Mobiltelefon/Siemens"},
                                                   {3927, "Mødelokale"},
                                                   {3928, "Projektor"},
                                                   {3929, "MZ 67081 (Varevogn)"},
                                                   {3930, "MY 52969 (Lastbil)"},
                                                   {3931, "Ekstra"},
                                                   {3932, "Ferie"},
                                                   {3933, "Møde her"},
                                                   {3934, "Møde ude"},
                                                   {3935, "Kundebesøg"},
                                                   {3936, "Advokat/Bank"},
                                                   {3937, "Privat"},
                                                   {3938, "Eftersyn"},
                                                   {3939, "Ordre"},
                                                   {3940, "Morgen"},
                                                   {3941, "Dag"},
                                                   {3942, "Nat"},
                                                   {3943, "Reserveret"},
                                                   {3944, "Værksted"},
                                                   {3945, "Syg"}};
        // The nine users are numbered instead of listed: 3910 gives "Bruger 1" and 3918 gives
        // "Bruger 9".
        if (ID >= 3910 && ID <= 3918)
            return QStringLiteral("Bruger %1").arg(ID - 3909);
        // The second argument is evaluated before the lookup, so the fallback is asked even when
        // the Danish text is found; its answer is then dropped.
        return texts.value(ID, m_fallback->GetString(ID));
    }

private:
    TravinLib::IResourcesPtr m_fallback;
};

class PopulateTest : public ConvertTest {
protected:
    // A demonstration run: a source that names no database.
    std::shared_ptr<Converter> demonstration(bool danish = false)
    {
        // The source set next is a database object that was never opened on anything, and that is
        // what makes this a demonstration run.
        auto c = converter(nullptr);
        c->setSource(std::make_shared<Velkor::Database>());
        // This has to happen before the run, as the texts are stored in the new database while it
        // is populated. The current resources are wrapped, not lost, so ids without a Danish text
        // still give one.
        if (danish)
            c->Root()->setResources(std::make_shared<DanishTexts>(c->Root()->Resources(0)));
        return c;
    }
    // The members of the group with that text, by position: names, then activity types.
    QStringList members(const QString& group, bool types)
    {
        // The id is the second sort key, so members with the same position still come in a fixed
        // order. The group's text is put between the quotes as it is, so it must not hold an
        // apostrophe.
        const QString sql = types ? QStringLiteral(R"(SELECT t."TypeText" FROM "T_MapTypes" m
JOIN "T_Types" t ON t."TypeID" = m."TypeID" JOIN "T_Groups" g ON g."GroupID" = m."GroupID"
WHERE g."GroupText" = '%1' ORDER BY m."Pos", m."TypeID")")
                                  : QStringLiteral(R"(SELECT n."NameText" FROM "T_MapNames" m
JOIN "T_Names" n ON n."NameID" = m."NameID" JOIN "T_Groups" g ON g."GroupID" = m."GroupID"
WHERE g."GroupText" = '%1' ORDER BY m."Pos", m."NameID")");
        return column(sql.arg(group));
    }
    // The colours of the names, then of the types, each in id order. NameID 1 is left out because
    // it is not one of the example's names. Comparing two such lists checks both the colours and
    // the order in which the items were made.
    QStringList colours()
    {
        return column(QStringLiteral(R"(SELECT "NameColor" FROM "T_Names" WHERE "NameID" > 1 ORDER BY "NameID")")) +
               column(QStringLiteral(R"(SELECT "TypeColor" FROM "T_Types" ORDER BY "TypeID")"));
    }
};

} // namespace

TEST_F(PopulateTest, ASourceWithoutADatabaseGivesTheExampleOrganisation)
{
    auto c = demonstration();
    ASSERT_TRUE(c->DemonstrationMode());
    ASSERT_EQ(run(*c), QString());

    // Ids up to 3 are the built-in groups. Text and position are joined into one value, so
    // "Booking:5" checks both at once.
    EXPECT_EQ(column(QStringLiteral(
                  R"(SELECT "GroupText" || ':' || "GroupPos" FROM "T_Groups" WHERE "GroupID" > 3 ORDER BY "GroupID")")),
              (QStringList{"Employees:1", "Administration:2", "IT Department:3", "Production:4", "Booking:5"}));
    // The 20 names are nine users and the texts 3919 to 3930, which are twelve, less Machine 3.
    // The 15 types match the texts 3931 to 3945.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameID" > 1)")), QStringList{"20"});
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types")")), QStringList{"15"});

    EXPECT_EQ(members(QStringLiteral("Employees"), false),
              (QStringList{"User 1", "User 2", "User 3", "User 4", "User 5", "User 6", "User 7", "User 8", "User 9"}));
    // Positions count across users and machines alike, so the users come first and the machines
    // follow. Users 7 to 9 are in Employees too: a name can belong to several groups.
    EXPECT_EQ(members(QStringLiteral("Production"), false),
              (QStringList{"User 7", "User 8", "User 9", "Machine 1", "Machine 2", "Machine 4", "Machine 5"}));
    EXPECT_EQ(members(QStringLiteral("Production"), true),
              (QStringList{"Morning", "Day", "Night", "Service", "Order"}));
    EXPECT_EQ(members(QStringLiteral("Booking"), true), (QStringList{"Reserved", "Garage"}));
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'Machine 3')")),
              QStringList{"0"});

    // User 1 alone (beside the super user) is in the standard groups, and in all three.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT n."NameText" || ':' || COUNT(*) FROM "T_MapNames" m
JOIN "T_Names" n ON n."NameID" = m."NameID" WHERE m."GroupID" IN (1, 2, 3) AND m."NameID" > 1 GROUP BY n."NameText")")),
              QStringList{"User 1:3"});
    // value(0) gives an empty string when the query finds no row, so a missing User 1 fails the
    // comparison below instead of reading past the end of the list.
    const QString user1 =
        column(QStringLiteral(R"(SELECT "NameID" FROM "T_Names" WHERE "NameText" = 'User 1')")).value(0);
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "NameID" FROM "T_Users" WHERE "UserName" = 'converter')")),
              QStringList{user1});

    // The whole log is compared, so the order of the steps is fixed too: the login comes after the
    // properties and before the populating, and the account is attached before the commit. The id
    // in the Attach line must be the one just read for User 1.
    EXPECT_EQ(runLog(), (QStringList{QStringLiteral("Starting convert:->") + c->Destination()->Name(),
                                     "StartTransaction", "Properties converted", "Login", "Populating database...",
                                     "Attach: converter:" + user1, "Transaction committed"}));
    // No item log in demonstration mode.
    EXPECT_TRUE(c->LogFile().isEmpty());
    EXPECT_FALSE(QFile::exists(stateFolder() + QStringLiteral("/Convert.LOG")));
    EXPECT_EQ(property(QStringLiteral("Backlog")).stringValue(), QStringLiteral("0"));
}

TEST_F(PopulateTest, ColoursAndPlacesAreTheSameInAnotherLanguage)
{
    auto english = demonstration();
    ASSERT_EQ(run(*english), QString());
    // The English results are copied into lists here, before the database behind them is replaced.
    const QStringList englishColours = colours();
    const QStringList englishNames =
        column(QStringLiteral(R"(SELECT "NameText" FROM "T_Names" WHERE "NameID" > 1 ORDER BY "NameID")"));

    std::string skip;
    // The second run gets a new session database, so its items are not added to those of the first
    // and the ids can be compared one by one.
    sdb = datatest::SessionDatabase::create(engine, skip);
    auto danish = demonstration(true);
    ASSERT_EQ(run(*danish), QString());
    // The texts differ while the colours must not, so a colour taken from an item's text, or from
    // its place in an alphabetical order, would fail here.
    EXPECT_EQ(colours(), englishColours);
    const QStringList danishNames =
        column(QStringLiteral(R"(SELECT "NameText" FROM "T_Names" WHERE "NameID" > 1 ORDER BY "NameID")"));
    EXPECT_EQ(danishNames.size(), englishNames.size());
    EXPECT_EQ(danishNames.value(0), QStringLiteral("Bruger 1"));
    // The index counts from 0: nine users take 0 to 8 and four machines 9 to 12, as Machine 3 is
    // missing in Danish too, so the next name is at 13.
    EXPECT_EQ(danishNames.value(13), QStringLiteral("Bærbar"));
    EXPECT_EQ(members(QStringLiteral("Produktion"), false),
              (QStringList{"Bruger 7", "Bruger 8", "Bruger 9", "Maskine 1", "Maskine 2", "Maskine 4", "Maskine 5"}));
    EXPECT_EQ(members(QStringLiteral("Produktion"), true), (QStringList{"Morgen", "Dag", "Nat", "Eftersyn", "Ordre"}));
}

TEST_F(PopulateTest, PopulateReturnsTheFirstNameAndKeepsTheRoot)
{
    // Through the converter: the account is attached to the id Populate returned.
    auto c = demonstration();
    ASSERT_EQ(run(*c), QString());
    PelmoraConvert::clsPopulate populate;
    // A new object has no root. Populate stores the one it is given and leaves it set after it
    // returns, as the check after the call shows.
    EXPECT_EQ(populate.mRoot, nullptr);
    // On the converter's root, logged in again as the demonstration's administrator.
    PelmoraData::RootPtr root = c->Root();
    // The first run has already committed, so this call needs a transaction of its own. It is
    // started before the login, in the same order as in the converter's own run.
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Again"));
    root->Login(3);
    const int32_t first = populate.Populate(root);
    EXPECT_EQ(populate.mRoot, root);
    // The unit is finished before the queries below look at the rows it wrote.
    unit->Done(true, true);
    // A second call makes a second copy.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "NameText" FROM "T_Names" WHERE "NameID" = %1)").arg(first)),
              QStringList{"User 1"});
    // Populate does not look for items that are already there, so calling it twice doubles them.
    // The check above it fits either copy, since both first names read "User 1".
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'User 1')")),
              QStringList{"2"});
}
