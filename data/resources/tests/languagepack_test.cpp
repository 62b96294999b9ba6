// A language pack made by its identifier answers with its own tables through the shared code.
#include "data/resources/resources.h"

#include "platform/com/classregistry.h"
#include "platform/com/oledate.h"

#include <gtest/gtest.h>

namespace {

double day(int y, int m, int d)
{
    return static_cast<double>(com::oleDayNumber(y, m, d));
}

TEST(LanguagePack, CreatedByIdentifierWithItsOwnTables)
{
    auto obj = com::ClassRegistry::instance().create(QStringLiteral("Pelmora9999.Resources"));
    auto res = com::query<TravinLib::IResources>(obj);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->LocaleID(), 9999);
    EXPECT_EQ(res->GetString(4090), QStringLiteral("Ukendt brugernavn - kan ikke logge ind."));
    EXPECT_EQ(res->GetString(95), QString()); // not in the pack's table
    EXPECT_EQ(res->GetBitmap(101), nullptr); // a pack holds no pictures

    auto cal = com::query<TravinLib::ICalendar>(obj);
    ASSERT_NE(cal, nullptr);
    double t0 = 0, t1 = 0;
    QString name;
    int32_t level = 0;
    ASSERT_TRUE(cal->GetFirst(day(2025, 1, 1), day(2026, 1, 1), t0, t1, name, level));
    EXPECT_EQ(name, QStringLiteral("Testdag"));
    EXPECT_EQ(t0, day(2025, 6, 5));
    ASSERT_TRUE(cal->GetNext(t0, t1, name, level));
    EXPECT_EQ(name, QString::fromUtf8("P\xc3\xa5" "skedag"));
    EXPECT_EQ(t0, day(2025, 4, 20));
    EXPECT_EQ(t1, day(2025, 4, 21));
    EXPECT_EQ(level, 2);
    EXPECT_FALSE(cal->GetNext(t0, t1, name, level));

    // The built-in table is untouched by the pack's.
    PelmoraData::Resources builtIn;
    EXPECT_EQ(builtIn.GetString(4090), QStringLiteral("Unknown username - cannot login."));
}

TEST(LanguagePack, AMissingPackCannotBeCreated)
{
    EXPECT_EQ(com::ClassRegistry::instance().tryCreate(QStringLiteral("Pelmora0000.Resources")), nullptr);
}

} // namespace
