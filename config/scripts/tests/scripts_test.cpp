// The script runner on a database file of the test's own: which folders and files run, in which
// order, and how failures and listeners' errors are reported.
#include "config/scripts/clsScripts.h"
#include "connection/database.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using PelmoraConfig::clsScripts;

namespace {

// Records what each event carried, so that a test can compare order and arguments after Execute
// returns. Two switches let a test act as a listener that interferes: onBefore and throwOnError.
struct Heard : PelmoraConfig::IScriptsEvents {
    QStringList before, paths, after, errors;
    std::vector<int32_t> results;
    std::function<void(QString&, bool&)> onBefore;
    bool throwOnError = false;

    void OnBeforeScript(QString& Name, QString& Path, bool& Checked) override
    {
        before << Name;
        paths << Path;
        // The name is recorded before the hook runs, so before holds what Execute passed, not what
        // the hook made of it.
        if (onBefore)
            onBefore(Name, Checked);
    }
    void OnAfterScript(QString& Name, int32_t& Result) override
    {
        after << Name;
        results.push_back(Result);
    }
    void OnError(QString& Name, int32_t& Number, QString& Source, QString& Description) override
    {
        errors << Name;
        // The file name in brackets is added here, so a test can tell this exception from the
        // database's own error.
        if (throwOnError)
            throw com::ComError(Number, Source, Description + QStringLiteral("(") + Name + QStringLiteral(")"));
    }
};

// Gives each test an open database file in a temporary folder and a runner whose events go to
// heard. Scripts go under tool, apart from the database file.
class Scripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("scripts.db"));
        ado::createDatabaseFile(file, QString());
        db = std::make_shared<Velkor::Database>();
        // The provider chooses the folder Execute looks in, so it must match the folder name that
        // script() spells out.
        db->setProvider(ado::kJetProvider);
        db->setName(file);
        db->Connection()->Open();
        runner.Events().connect(&heard);
    }
    // The connection is closed before the members are destroyed, dir and its files among them.
    void TearDown() override { db->Connection()->Close(); }

    // Writes a script into <base>/Microsoft.Jet.OLEDB.4.0/<folder>/<name>.
    void script(const QString& folder, const QString& name, const QString& text)
    {
        const QString path = dir.filePath(QStringLiteral("tool/Microsoft.Jet.OLEDB.4.0/") + folder);
        QDir().mkpath(path);
        QFile f(QDir(path).filePath(name));
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QString base() const { return dir.filePath(QStringLiteral("tool")); }
    bool tableExists(const QString& table)
    {
        // Asks SQLite's own catalogue, so a table counts as existing only if its script really
        // ran.
        auto rs = db->Connection()->Execute(
            QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = '%1'").arg(table));
        return com::CLng((*rs)(QStringLiteral("n"))) == 1;
    }

    QTemporaryDir dir;
    QString file;
    std::shared_ptr<Velkor::Database> db;
    clsScripts runner;
    Heard heard;
};

TEST_F(Scripts, FoldersRunInOrderUpToTheFirstMissingNumber)
{
    script("0", "b.sql", "CREATE TABLE b0 (x INTEGER)");
    script("0", "a.SQL", "CREATE TABLE a0 (x INTEGER)");
    script("1", "c.sql", "CREATE TABLE c1 (x INTEGER)");
    // Folder 2 is missing, so the run ends after 1 and this script is not reached.
    script("3", "d.sql", "CREATE TABLE d3 (x INTEGER)");
    EXPECT_TRUE(runner.Execute(*db, base()));
    EXPECT_EQ(heard.before, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(heard.after, heard.before);
    // The path keeps the file's real name, while the event's name has lost its ending: "a.SQL" is
    // heard as "a".
    EXPECT_EQ(heard.paths.value(0), base() + QStringLiteral("/Microsoft.Jet.OLEDB.4.0/0/a.SQL"));
    EXPECT_TRUE(tableExists("c1"));
    EXPECT_FALSE(tableExists("d3"));
    EXPECT_TRUE(heard.errors.isEmpty());
}

TEST_F(Scripts, AnUncheckedFailureIsOnlyReportedAfterTheScript)
{
    // The ";" sorts before letters, so this script fails first and z.sql shows that the run goes
    // on.
    script("0", ";drop-old.sql", "DROP TABLE no_such_table");
    script("0", "z.sql", "CREATE TABLE z0 (x INTEGER)");
    EXPECT_TRUE(runner.Execute(*db, base()));
    EXPECT_EQ(heard.before, (QStringList{"drop-old", "z"}));
    ASSERT_EQ(heard.results.size(), 2u);
    EXPECT_NE(heard.results[0], 0);
    EXPECT_EQ(heard.results[1], 0);
    EXPECT_TRUE(heard.errors.isEmpty());
    EXPECT_TRUE(tableExists("z0"));
}

TEST_F(Scripts, ACheckedFailureMakesTheResultFalseAndRaisesOnErrorWithTheFilesName)
{
    script("0", "bad.sql", "THIS IS NO SQL");
    // Sorts after bad.sql, so its table proves that a checked failure does not stop the run.
    script("0", "good.sql", "CREATE TABLE g0 (x INTEGER)");
    EXPECT_FALSE(runner.Execute(*db, base()));
    EXPECT_EQ(heard.errors, QStringList{"bad.sql"});
    EXPECT_TRUE(tableExists("g0"));
}

TEST_F(Scripts, ClearingCheckedSilencesOnError)
{
    script("0", "bad.sql", "THIS IS NO SQL");
    // Works on the flag by reference: the file name has no ";", so the script would otherwise be
    // checked.
    heard.onBefore = [](QString&, bool& checked) { checked = false; };
    EXPECT_TRUE(runner.Execute(*db, base()));
    EXPECT_TRUE(heard.errors.isEmpty());
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_NE(heard.results[0], 0);
}

TEST_F(Scripts, AThrowingOnErrorEndsExecuteWithThatError)
{
    script("0", "bad.sql", "THIS IS NO SQL");
    // Sorts after bad.sql and must not run, because the listener's exception leaves Execute in the
    // middle of the folder.
    script("0", "later.sql", "CREATE TABLE later0 (x INTEGER)");
    heard.throwOnError = true;
    try {
        runner.Execute(*db, base());
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().endsWith(QStringLiteral("(bad.sql)"))) << e.description().toStdString();
    }
    EXPECT_EQ(heard.before, QStringList{"bad"});
    EXPECT_FALSE(tableExists("later0"));
}

TEST_F(Scripts, AnyFileIsAScriptAndSeveralStatementsRunWhole)
{
    // The ending is not ".sql", so the name stays whole. The count of 2 below shows that the
    // statements after the first ran too.
    script("0", "notes.txt", "CREATE TABLE n0 (x INTEGER); INSERT INTO n0 VALUES (1); INSERT INTO n0 VALUES (2);");
    EXPECT_TRUE(runner.Execute(*db, base()));
    EXPECT_EQ(heard.before, QStringList{"notes.txt"});
    auto rs = db->Connection()->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM n0"));
    EXPECT_EQ(com::CLng((*rs)(QStringLiteral("n"))), 2);
}

TEST_F(Scripts, NoProviderFolderRunsNothingAndIsTrue)
{
    // The folder "empty" is never created, so the provider folder below it does not exist either.
    EXPECT_TRUE(runner.Execute(*db, dir.filePath(QStringLiteral("empty"))));
    EXPECT_TRUE(heard.before.isEmpty());
}

TEST_F(Scripts, VersionsSkipOlderScripts)
{
    EXPECT_EQ(runner.Version(QStringLiteral("SQLOLEDB.1"), QStringLiteral("x")), QString());
    runner.setVersion(ado::kJetProvider, QStringLiteral("x"), QStringLiteral("4.10.000"));
    EXPECT_EQ(runner.Version(ado::kJetProvider, QStringLiteral("x")), QStringLiteral("4.10.000"));
    // Storing a version again under the same key replaces the value.
    runner.setVersion(ado::kJetProvider, QStringLiteral("x"), QStringLiteral("4.10.000"));
    script("0", "w.sql", "CREATE TABLE w0 (x INTEGER)");
    script("0", "x.sql", "CREATE TABLE x0 (x INTEGER)");
    // w has no stored version and counts as "0.00.000", below "4.10.000", so it is skipped. x is
    // equal to the limit and runs.
    EXPECT_TRUE(runner.Execute(*db, base(), QStringLiteral("4.10.000")));
    EXPECT_EQ(heard.before, QStringList{"x"});
    EXPECT_FALSE(tableExists("w0"));
}

TEST_F(Scripts, ExecuteScriptPassesAFailureOn)
{
    EXPECT_EQ(runner.ExecuteScript(*db, QStringLiteral("CREATE TABLE e0 (x INTEGER)")), 0);
    // Called directly, the error is thrown to the caller; turning it into events is Execute's
    // work.
    EXPECT_THROW(runner.ExecuteScript(*db, QStringLiteral("NO SQL")), com::ComError);
}

} // namespace
