// The database tester's window on a seeded keyed database, with scripted message boxes, file
// dialogs and modal windows; pictures of the window and of the data-link editor.
#include "connection/database.h"
#include "data/Root.h"
#include "data/tests/sessiontest.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/formstesting.h"
#include "forms/tests/modalscript.h"
#include "forms/tests/msgboxscript.h"
#include "tools/dbtest/frmTravinDB.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using travindb::frmTravinDB;

// Gives each test a temporary folder, machine settings with the database key, and scripted answers
// for message boxes and file dialogs. Answers are queued before the click that uses them, and
// tests that open a database call seededLink first.
class TravinDB : public ::testing::Test {
protected:
    void SetUp() override
    {
        forms::testing::EnsureApplication();
        // The key goes where openDatabase looks for the password, so the window can open the keyed
        // database without being told anything.
        settings = std::make_unique<datatest::MachineSettings>();
        settings->store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                    datatest::SessionDatabase::key());
    }

    // A keyed database with a few properties, and a data link naming it.
    QString seededLink()
    {
        std::string skip;
        sdb = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
        // Backlog has no value on purpose: it checks that a null is listed as a name with empty
        // text.
        sdb->exec(R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES ('RefreshTimeout', '90'),
                     ('AutoClean.Last', '2026-12-16'), ('Backlog', NULL))");
        return linkTo(sdb->newDatabase()->Name());
    }

    // Writes a data link naming the given file, whether or not that file exists. The link always
    // has the same path, so a second call replaces the first link and a window already pointing at
    // it sees the new target.
    QString linkTo(const QString& databaseFile)
    {
        Velkor::Database db;
        db.setProvider(QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        db.setName(databaseFile);
        QString link = m_dir.filePath(QStringLiteral("Pelmora.udl"));
        db.WriteStorage(link);
        return link;
    }

    // Returns the raw item texts, with the tab still between name and value, independent of how
    // the delegate paints them.
    QStringList listed(frmTravinDB& w)
    {
        QStringList out;
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lstProps"));
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Chooses a link as a user would, through the Locate button; the answer must be queued before
    // the click asks for it.
    void locate(frmTravinDB& w, const QString& link)
    {
        files.answer(link);
        w.cmdDB_Click();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<datatest::MachineSettings> settings;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    forms::ScriptedMessageBoxes boxes;
    forms::ScriptedFileDialogs files;
};

// The settings are read in the window's constructor, so each change of them is checked with a new
// window.
TEST_F(TravinDB, TheDataLinkComesFromTheMachineSettings)
{
    {
        // With neither setting present, the default file name stands alone, without a folder.
        frmTravinDB w;
        EXPECT_EQ(w.DataLinkPath(), QStringLiteral("Pelmora.udl"));
        EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("txtDB"))->text(), QStringLiteral("Pelmora.udl"));
    }
    settings->store().setString(datatest::kMachineKey, QStringLiteral("SharedFolder"), QStringLiteral("/srv/pelmora"));
    EXPECT_EQ(frmTravinDB().DataLinkPath(), QStringLiteral("/srv/pelmora/Pelmora.udl"));
    // The empty value name writes the key's default value, the one InstalledDataLink reads.
    settings->store().setString(datatest::kMachineKey + QStringLiteral("\\Extensions"), QString(),
                                QStringLiteral("Other.udl"));
    EXPECT_EQ(frmTravinDB().DataLinkPath(), QStringLiteral("/srv/pelmora/Other.udl"));
}

TEST_F(TravinDB, TestListsThePropertiesOfTheDatabase)
{
    const QString link = seededLink();
    frmTravinDB w;
    locate(w, link);
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("txtDB"))->text(), link);
    w.cmdTest_Click();
    const QStringList rows = listed(w);
    EXPECT_TRUE(rows.contains(QStringLiteral("RefreshTimeout\t90")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Backlog\t")));
    // This row is not among those seededLink inserts; it comes with the newly created database.
    EXPECT_TRUE(rows.contains(QStringLiteral("Version\tOsprey")));
    EXPECT_TRUE(boxes.requests().empty());
    w.show();
    forms::testing::SavePicture(&w, QStringLiteral("frmTravinDB"));

    // Cancelling Locate keeps the link.
    files.answer(QString());
    w.cmdDB_Click();
    EXPECT_EQ(w.DataLinkPath(), link);
}

// A first successful test fills the list, then the link is pointed at a database in a folder the
// test never creates. The failure must name the open step and leave the earlier rows alone, which
// holds because TestDatabase clears the list only after its query has run.
TEST_F(TravinDB, AMissingDatabaseShowsTheOpenStepAndKeepsTheList)
{
    const QString link = seededLink();
    frmTravinDB w;
    locate(w, link);
    w.cmdTest_Click();
    const QStringList before = listed(w);
    locate(w, linkTo(m_dir.filePath(QStringLiteral("gone/Pelmora.mdb"))));
    // Queued in advance, since the error box appears inside the click.
    boxes.answer(forms::vbOK);
    w.cmdTest_Click();
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].prompt.startsWith(QStringLiteral("Error found: ")));
    EXPECT_TRUE(boxes.requests()[0].prompt.endsWith(QStringLiteral("\r\nStep: Open database")));
    EXPECT_EQ(boxes.requests()[0].title, QStringLiteral("Test"));
    EXPECT_EQ(boxes.requests()[0].icon(), forms::vbCritical);
    EXPECT_EQ(listed(w), before);
}

// The good script shows that several statements run in order and that letters outside ASCII
// survive; the bad one shows that a failure undoes the statements before it.
TEST_F(TravinDB, AScriptRunsAsOneTextAndAFailingOneChangesNothing)
{
    const QString link = seededLink();
    frmTravinDB w;
    locate(w, link);
    const QString good = m_dir.filePath(QStringLiteral("good.sql"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The third statement changes the row added by the second, so the value 3 proves that both
        // ran, in that order.
        f.write("INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('Første', 'æble');\n"
                "INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('Anden', '2');\n"
                "UPDATE \"T_Properties\" SET \"Value\" = '3' WHERE \"Name\" = 'Anden';");
    }
    files.answer(good);
    w.cmdSQL_Click();
    EXPECT_TRUE(boxes.requests().empty());
    // The list holds one item for each line of the script, not the properties of the database.
    EXPECT_EQ(listed(w).size(), 3);
    EXPECT_EQ(w.ScriptPath(), good);
    EXPECT_EQ(sdb->select(R"(SELECT "Value" FROM "T_Properties" WHERE "Name" = 'Første')").front().front(),
              com::Variant(QStringLiteral("æble")));
    EXPECT_EQ(sdb->select(R"(SELECT "Value" FROM "T_Properties" WHERE "Name" = 'Anden')").front().front(),
              com::Variant(QStringLiteral("3")));

    const QString bad = m_dir.filePath(QStringLiteral("bad.sql"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first statement is valid on its own, so an unchanged row count can only mean that
        // its insert was rolled back or never run.
        f.write("INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('Tredje', '3');\nNOT A STATEMENT;\n");
    }
    const auto count = [&] {
        return com::CLng(sdb->select(R"(SELECT COUNT(*) FROM "T_Properties")").front().front());
    };
    // Counted after the good script, so its two rows belong to the baseline.
    const int32_t rows = count();
    files.answer(bad);
    boxes.answer(forms::vbOK);
    w.cmdSQL_Click();
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].prompt.endsWith(QStringLiteral("\r\nStep: Run SQL")));
    EXPECT_EQ(count(), rows);

    // Cancelling the choice runs nothing and says nothing.
    files.answer(QString());
    w.cmdSQL_Click();
    // Still the one box from the failing script.
    EXPECT_EQ(boxes.requests().size(), 1u);
}

// Edits the link through the real dialog, then reads the file itself to check that the new source
// is there and neither a password entry nor the key is.
TEST_F(TravinDB, SelectWritesTheLinkBackWithoutAPassword)
{
    const QString link = seededLink();
    frmTravinDB w;
    locate(w, link);
    forms::ScriptedModal modal;
    const QString other = m_dir.filePath(QStringLiteral("other.db"));
    // Runs while the dialog is open inside cmdSelect_Click, so it must be registered before that
    // call and must close the dialog itself.
    modal.answer([&](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("txtDataSource"))->setText(other);
        forms::testing::SavePicture(&d, QStringLiteral("frmTravinDB-select"));
        d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    w.cmdSelect_Click();
    EXPECT_EQ(modal.shown(), std::vector<QString>{QStringLiteral("DataLinkEditor")});
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData()));
    EXPECT_TRUE(text.contains(other)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Password"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains(datatest::SessionDatabase::key())) << text.toStdString();
    EXPECT_TRUE(boxes.requests().empty());
}

// Shrinks both dimensions at once, which takes two corrections in resizeEvent, and then grows the
// window to check that the list follows.
TEST_F(TravinDB, ShrinkingSpringsBackWidthFirst)
{
    frmTravinDB w;
    w.show();
    // Lets the pending show and resize events finish, so that start is the settled size.
    QApplication::processEvents();
    const QSize start = w.size();
    w.resize(start.width() - 100, start.height() - 100);
    QApplication::processEvents();
    EXPECT_EQ(w.size(), start);
    w.resize(start.width() + 200, start.height() + 100);
    QApplication::processEvents();
    auto* list = w.findChild<QListWidget*>(QStringLiteral("lstProps"));
    // The list keeps its left margin on both sides: a window 680 wide with the list at 8 gives
    // 664.
    EXPECT_EQ(list->width(), w.width() - 2 * list->x());
}

} // namespace
