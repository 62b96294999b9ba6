// One run-through onto a PostgreSQL destination: a scripted copy with lost items, then the
// demonstration data.
#include "convert/tests/convertfixture.h"

#include "data/Properties.h"
#include "data/Root.h"

using namespace converttest;

namespace {

class ConvertPg : public ::testing::Test, protected ConvertFixture {
protected:
    void SetUp() override
    {
        const std::string skip = start(datatest::Engine::Postgres);
        // start answers with a reason when the engine cannot be used; the test is then skipped,
        // not failed.
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override { stop(); }
};

} // namespace

TEST_F(ConvertPg, CopiesInBatchesAndFillsTheDemonstrationData)
{
    auto s = std::make_shared<ReaderScript>();
    s->batches = 2;
    s->lost[QStringLiteral("GetNames")] = {QStringLiteral("NAME #12")};
    auto c = converter(s);
    c->setLogFile(stateFolder() + QStringLiteral("/Pelmora.log"));
    ASSERT_EQ(run(*c), QString());
    // The fourth field, the item name, is empty: the reader's text goes into the fifth, hence the
    // two TABs in a row.
    EXPECT_EQ(fileBytes(c->LogFile()), QByteArray("Resources\tNo group\tDeleted\t\tNAME #12\r\n"));
    EXPECT_EQ(property(QStringLiteral("Batch2")).stringValue(), QStringLiteral("copied"));
    EXPECT_EQ(property(QStringLiteral("Version")).stringValue(), QStringLiteral("Osprey"));
    EXPECT_EQ(c->Property(QStringLiteral("Backlog")).stringValue(), QStringLiteral("0"));
    c->setProperty(QStringLiteral("Backlog"), com::Variant(QStringLiteral("3")));
    // Reads the setting back in other letters than it was written, which a plain text comparison
    // in PostgreSQL would not find.
    EXPECT_EQ(c->Property(QStringLiteral("BACKLOG")).stringValue(), QStringLiteral("3"));

    std::string skip;
    // The demonstration data needs a new database, as the first run has already filled the old
    // one.
    sdb = datatest::SessionDatabase::create(engine, skip);
    auto demo = converter(nullptr);
    // A converter without a source runs in demonstration mode.
    demo->setSource(nullptr);
    ASSERT_EQ(run(*demo), QString());
    // Name 1 is the super-user name and not part of the demonstration data.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameID" > 1)")), QStringList{"20"});
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types")")), QStringList{"15"});
    // The running user's account must have left the super-user name for a demonstration name.
    EXPECT_EQ(
        column(QStringLiteral(
            R"(SELECT n."NameText" FROM "T_Users" u JOIN "T_Names" n ON n."NameID" = u."NameID" WHERE u."UserName" = 'converter')")),
        QStringList{"User 1"});
}
