// A release 4.00 file whose names and types belong to groups of its own (ids above the three
// built-in ones), converted into a new file database and, with the server tests, onto the server:
// every complete activity arrives, and the converting login gains no membership.
#include "convert/tests/convertfixture.h"
#include "convert/tests/oldrelease.h"

using com::Variant;
using converttest::date;
using converttest::OldDatabase;
using datatest::Engine;

namespace {

class OwnGroups : public ::testing::Test, protected converttest::ConvertFixture {
protected:
    void SetUp() override
    {
#ifdef CONVERT_TEST_POSTGRES
        const std::string skip = start(Engine::Postgres);
#else
        const std::string skip = start(Engine::Sqlite);
#endif
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override { stop(); }

    QString oldFile() const { return m_dir.filePath(QStringLiteral("Pelmora.mdb")); }
    QTemporaryDir m_dir;
};

TEST_F(OwnGroups, EveryCompleteActivityArrivesWhateverGroupOwnsItsNameOrType)
{
    OldDatabase o = OldDatabase::release400();
    o.row("T_Groups", {1, "Ledelse", 1, 0})
        .row("T_Groups", {2, "Chefer", 1, 0})
        .row("T_Groups", {3, "Alle", 2, 0})
        .row("T_Groups", {7, "Lager", 1, 0})
        .row("T_Groups", {8, "Værksted", 7, 0});
    o.row("T_Types", {20, "Lagertur", 0x00FF00, 7}).row("T_Types", {21, "Reparation", 0x0000FF, 8});
    o.row("T_MapTypes", {20, 7, 1}).row("T_MapTypes", {21, 8, 1});
    o.row("T_Names", {2, "Lars", 0xFF, 7}).row("T_Names", {3, "Mona", 0xFF00, 8});
    o.row("T_MapNames", {2, 7, 1}).row("T_MapNames", {3, 8, 1});
    o.row("T_Events", {1, "Optælling", 20, 2, date(2024, 3, 1, 8), date(2024, 3, 1, 12), Variant::null()})
        .row("T_Events", {2, "Truck", 21, 3, date(2024, 3, 2, 8), date(2024, 3, 2, 9), Variant::null()})
        .row("T_Events", {3, "Sammen", 21, 3, date(2024, 3, 3, 8), date(2024, 3, 3, 9), 3})
        .row("T_Events", {4, "Sammen", 21, 2, date(2024, 3, 3, 8), date(2024, 3, 3, 9), 3});
    o.row("T_Recurring", {1, 1, 4, 1, 0});
    o.row("T_Users", {1, "lars", -1, 2});
    o.write(oldFile());

    auto c = converterOn(oldFile());
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(column(R"(SELECT n."NameText" || '/' || t."TypeText" || '/' || e."EvtText" FROM "T_Events" e
                        JOIN "T_Names" n ON n."NameID" = e."EvtName" JOIN "T_Types" t ON t."TypeID" = e."EvtType"
                        ORDER BY e."EvtID")"),
              (QStringList{"Lars/Lagertur/Optælling", "Mona/Reparation/Truck", "Mona/Reparation/Sammen",
                           "Lars/Reparation/Sammen"}));
    EXPECT_EQ(column(R"(SELECT COUNT(*) FROM "T_Recurring")"), QStringList{"1"});
    EXPECT_EQ(QString::fromUtf8(fileBytes(c->LogFile())), QString()); // nothing lost
    // The groups arrive with their owners, and the converting login's name stays in the
    // built-in groups only.
    EXPECT_EQ(column(R"(SELECT g."GroupText" || '/' || o."GroupText" FROM "T_Groups" g JOIN "T_Groups" o
                        ON o."GroupID" = g."GroupOwner" WHERE g."GroupID" > 3 ORDER BY g."GroupID")"),
              (QStringList{"Lager/Ledelse", "Værksted/Lager"}));
    EXPECT_EQ(column(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" = 1 AND "GroupID" > 3)"), QStringList{"0"});
}

} // namespace
