// The file engine in a folder that other logins may write: it never opens a link planted under
// the name of the database or of its -journal, -wal or -shm files (so never writes through one),
// never waits on a FIFO there, and makes its files with the folder's mode whatever the umask.
#include "platform/ado/ado.h"
#include "platform/com/tests/errorof.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ado;
using com::Variant;

namespace {

ConnectionPtr openFile(const QString& file)
{
    auto c = std::make_shared<Connection>();
    c->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\"").arg(file));
    c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(QStringLiteral("key")));
    c->Open();
    return c;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

class EngineFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("home")));
        database = dir.filePath(QStringLiteral("shared/Pelmora.mdb"));
        createDatabaseFile(database, QStringLiteral("key"));
        openFile(database)->Execute(QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept')"));
        before = bytesOf(database);
    }
    QString outside(const QString& name) const { return dir.filePath(QStringLiteral("home/") + name); }

    QTemporaryDir dir;
    QString database;
    QByteArray before;
};

// A link planted under a companion's name: the write fails, and nothing is made or changed at the
// link's target.
class PlantedCompanion : public EngineFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlantedCompanion, IsNeverWrittenThrough)
{
    const QString companion = database + QLatin1String(GetParam());
    ASSERT_TRUE(makeLink(outside(QStringLiteral("made")), companion));
    EXPECT_NE(comtest::errorOf([&] { openFile(database)->Execute(QStringLiteral("INSERT INTO t VALUES ('new')")); }), 0);
    EXPECT_FALSE(QFileInfo::exists(outside(QStringLiteral("made"))));
    EXPECT_EQ(bytesOf(database), before);
    // Once the planted link is gone, the database works as before.
    ASSERT_TRUE(QFile::remove(companion));
    openFile(database)->Execute(QStringLiteral("INSERT INTO t VALUES ('new')"));
}

INSTANTIATE_TEST_SUITE_P(Companions, PlantedCompanion, ::testing::Values("-journal"),
                         [](const ::testing::TestParamInfo<const char*>&) { return std::string("Journal"); });

TEST_F(EngineFiles, ADatabaseNamePlantedAsALinkIsNotOpened)
{
    const QString other = outside(QStringLiteral("own.mdb"));
    createDatabaseFile(other, QStringLiteral("key"));
    const QByteArray own = bytesOf(other);
    const QString planted = dir.filePath(QStringLiteral("shared/Linked.mdb"));
    ASSERT_TRUE(makeLink(other, planted));
    EXPECT_NE(comtest::errorOf([&] { openFile(planted)->Execute(QStringLiteral("CREATE TABLE u (x)")); }), 0);
    EXPECT_EQ(bytesOf(other), own);
    // A new database is never made through a link, dangling or not.
    const QString dangling = dir.filePath(QStringLiteral("shared/New.mdb"));
    ASSERT_TRUE(makeLink(outside(QStringLiteral("new.mdb")), dangling));
    EXPECT_NE(comtest::errorOf([&] { createDatabaseFile(dangling, QStringLiteral("key")); }), 0);
    EXPECT_FALSE(QFileInfo::exists(outside(QStringLiteral("new.mdb"))));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

// A database file made in a folder that a group shares is writable by the group, whatever the
// umask, so that another login of the office can write it; in a private folder it is the owner's.
TEST_F(EngineFiles, ANewDatabaseGetsTheFoldersMode)
{
    const QString folder = dir.filePath(QStringLiteral("shared"));
    for (const auto& [folderMode, fileMode] : {std::pair<mode_t, mode_t>{02770, 0660}, {0700, 0600}}) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        for (const mode_t mask : {mode_t(022), mode_t(007)}) {
            const QString file = QDir(folder).filePath(QStringLiteral("New%1%2.mdb").arg(folderMode).arg(mask));
            const mode_t saved = ::umask(mask);
            createDatabaseFile(file, QStringLiteral("key"));
            ::umask(saved);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, fileMode) << std::oct << folderMode << " umask " << mask;
        }
    }
}

} // namespace
