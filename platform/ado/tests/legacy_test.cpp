// Databases of earlier releases: Jet 3 and Jet 4 files made by the fixture writer, opened through
// the file provider and read back through record sets and commands on the snapshot.
#include "platform/ado/ado.h"
#include "platform/ado/legacy.h"
#include "platform/ado/tests/jetfixturewriter.h"
#include "platform/com/oledate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>

// Google Test finds PrintTo by argument-dependent lookup, so it has to be in the namespace QString
// is in. The macros open that namespace when Qt is built with one and expand to nothing otherwise.
// Without this overload a failed comparison would fall back on generic printing instead of
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace ado;
using namespace jetfixture;
using com::ComError;
using com::Variant;

namespace {

const int32_t kReadOnlyError = adoErrorNumber(AdoError::NotUpdatable);
// What the tests expect of every refused read, whether the file is damaged, a FIFO or a link, or
// the reader was stopped. The number is the same for all of them, so the tests tell the causes
// apart by the error text.
constexpr int32_t kUnreadable = 26;

// Gives the OLE date of a civil date and time. The time defaults to midnight.
double ole(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    com::CivilDateTime c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    c.second = s;
    return com::oleFromCivil(c);
}

ConnectionPtr openFile(const QString& path)
{
    auto c = std::make_shared<Connection>();
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path));
    return c;
}

// Runs f and gives the number of the ComError it throws, or 0 when it throws none. Only ComError
// is caught: any other exception goes on to Google Test and fails the test. text is left as it was
// when nothing is thrown.
int32_t errorOf(const std::function<void()>& f, QString* text = nullptr)
{
    try {
        f();
    } catch (const ComError& e) {
        if (text)
            *text = e.description();
        return e.number();
    }
    return 0;
}

// The parameter of both suites. The label becomes the end of the test's name, so it must be unique
// within a suite and made of letters, digits and underscores. Only roundTripDatabase reads
// compress; the LegacySnapshot tests take the version alone.
struct Version {
    const char* label;
    JetVersion version;
    bool compress;
};

void PrintTo(const Version& v, std::ostream* os)
{
    *os << v.label;
}

// The round-trip table: every type the writer takes, Null and "", Danish letters, memos in the
// row and on long-value pages, dates with times before and after 1900, over several pages.
const QString kLongDanish = QString::fromUtf8("Æblegrød med fløde på søndag, ").repeated(40);

// The kind of title repeats every six rows, so 300 rows hold 50 Nulls and 50 empty strings, which
// the round-trip test counts. Case 4 depends on the version: the euro sign is in code page 1252
// though above character 255, while Ω, ≠ and Ж are not in it and the writer would throw for Jet 3.
Variant titleOf(int i, JetVersion v)
{
    switch (i % 6) {
    case 0: return Variant::null();
    case 1: return Variant(QString());
    case 2: return Variant(QString::fromUtf8("Rødgrød med fløde %1").arg(i));
    case 3: return Variant(QString::fromUtf8("ÆØÅ æøå %1").arg(i));
    case 4: return Variant(v == JetVersion::Jet3 ? QString::fromUtf8("Pris 5 €") : QString::fromUtf8("Ω ≠ Ж %1").arg(i));
    default: return Variant(QStringLiteral("Plain %1").arg(i));
    }
}

// The kind of memo repeats every five rows, so 300 rows hold 60 empty ones. The short note is at
// most 23 characters, 46 bytes even at two bytes each, and so stays in the row under the default
// inlineMemoBytes of 64. The Danish text is 30 characters repeated 40 times, 1200 in all, and goes
// to a long-value page.
Variant noteOf(int i)
{
    switch (i % 5) {
    case 0: return Variant::null();
    case 1: return Variant(QString());
    case 2: return Variant(QString::fromUtf8("Kort notat %1 på dansk").arg(i));
    case 3: return Variant(kLongDanish + QString::number(i));
    default: return Variant(QString(1500, u'x') + QString::number(i)); // a Jet 4 memo too long to compress
    }
}

// Row 3, for example, gives 4 April 1853 03:21:39, and row 1 gives 2 February 1991 01:07:13. Days
// stop at 28, so each date exists in every month. Dates before 30 December 1899 are negative, yet
// their fraction still counts forward from midnight: -1.25 is 29 December 1899 06:00. A reader
// that takes the value for a plain number line gets those times wrong.
Variant whenOf(int i)
{
    if (i % 7 == 0)
        return Variant::null();
    // Some before 1900 (negative OLE values with a time of day), some after.
    const int year = (i % 3 == 0) ? 1850 + i % 40 : 1990 + i % 30;
    return Variant(com::OleDate{ole(year, 1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 13) % 60)});
}

Database roundTripDatabase(const Version& v)
{
    Database db;
    db.version = v.version;
    db.compressText = v.compress;
    Table t;
    t.name = QStringLiteral("Names_");
    t.columns = {{QStringLiteral("ID"), ColumnType::Long},         {QStringLiteral("Active"), ColumnType::YesNo},
                 {QStringLiteral("Level"), ColumnType::Byte},      {QStringLiteral("Count"), ColumnType::Integer},
                 {QStringLiteral("Amount"), ColumnType::Double},   {QStringLiteral("When"), ColumnType::DateTime},
                 {QStringLiteral("Title"), ColumnType::Text, 50}, {QStringLiteral("Note"), ColumnType::Memo}};
    // ID rises with i from -7, so ordering by it gives the rows back in this order. Level goes up
    // to 255, which a signed byte could not hold, and Count goes down to -29800, still within 16
    // bits. Amount moves in steps of 1.25, which a double holds exactly, so it can be compared
    // with ==. The Nulls come at intervals without a common factor and so fall in changing
    // combinations; row 0 has Null in every column but ID and Active.
    for (int i = 0; i < 300; ++i)
        t.rows.push_back({Variant(int32_t(i * 1000 - 7)), Variant(i % 2 == 0),
                          i % 11 == 0 ? Variant::null() : Variant(int16_t(i % 256)),
                          i % 13 == 0 ? Variant::null() : Variant(int16_t(-i * 100)),
                          i % 17 == 0 ? Variant::null() : Variant(i * 1.25 - 99.5), whenOf(i), titleOf(i, v.version),
                          noteOf(i)});
    db.tables.push_back(t);
    // Rows past 256 bytes: a Jet 3 row then needs its jump table.
    Table wide;
    wide.name = QStringLiteral("Wide");
    wide.columns = {{QStringLiteral("A"), ColumnType::Text, 255},
                    {QStringLiteral("B"), ColumnType::Text, 255},
                    {QStringLiteral("C"), ColumnType::Text, 255},
                    {QStringLiteral("N"), ColumnType::Long}};
    // Row 0 already has 200 + 0 + 250 = 450 characters, and row 10 has 210 + 200 + 250 = 660. At
    // two bytes a character that is 1320 bytes, which still fits a Jet 4 page. Column B is empty
    // in row 0, Null in the odd rows and filled in the other even ones, so the end of a long row
    // is also read with a gap in the middle.
    for (int i = 0; i < 12; ++i)
        wide.rows.push_back({Variant(QString(200 + i, u'a')), i % 2 ? Variant::null() : Variant(QString(20 * i, u'ø')),
                             Variant(QString(250, u'c')), Variant(int32_t(i))});
    db.tables.push_back(wide);
    return db;
}

// Google Test builds a new fixture for each test and version, so each run writes into a folder of
// its own, which goes when the fixture does.
class LegacyRoundTrip : public ::testing::TestWithParam<Version> {
protected:
    QTemporaryDir dir;
};

TEST_P(LegacyRoundTrip, EveryFieldHasItsMappedTypeAndExactValue)
{
    const Version v = GetParam();
    const Database db = roundTripDatabase(v);
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    writeJetFile(path, db);
    // Checks the test data, not the reader: with only a few pages the test would pass without ever
    // following a table from one data page to the next.
    ASSERT_GT(QFileInfo(path).size() / pageSize(v.version), 8) << "300 rows should take several data pages";
    ASSERT_TRUE(isLegacyJetFile(path));

    auto c = openFile(path);
    auto rs = std::make_shared<Recordset>();
    // The order by ID is what lets row n of the record set be compared with row n of the
    // description below.
    rs->Open(QStringLiteral("SELECT * FROM Names_ ORDER BY ID"), c, adOpenForwardOnly, adLockReadOnly, adCmdText);
    ASSERT_EQ(rs->fields().Count(), 8);
    // Several file types share one ADO type: Byte and Integer both come back as adSmallInt. Only
    // Text reports a defined size, the 50 characters it was declared with; Memo is adBSTR with
    // size 0.
    const struct {
        const char* name;
        DataType type;
        int size;
    } expected[] = {{"ID", DataType::adInteger, 0},   {"Active", DataType::adBoolean, 0},
                    {"Level", DataType::adSmallInt, 0}, {"Count", DataType::adSmallInt, 0},
                    {"Amount", DataType::adDouble, 0},  {"When", DataType::adDate, 0},
                    {"Title", DataType::adVarWChar, 50}, {"Note", DataType::adBSTR, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(rs->fields().Item(QString::fromLatin1(e.name)).Type(), e.type);
        EXPECT_EQ(rs->fields().Item(QString::fromLatin1(e.name)).DefinedSize(), e.size);
    }
    // The snapshot has the file's columns and no others.
    EXPECT_EQ(errorOf([&] { rs->fields().Item(QStringLiteral("BackColor")); }), adoErrorNumber(AdoError::ItemNotFound));

    const auto& rows = db.tables[0].rows;
    int n = 0;
    for (; !rs->isEOF(); rs->MoveNext(), ++n) {
        // Stops before want would index past the description if the snapshot had too many rows.
        // Too few rows are caught by the count after the loop.
        ASSERT_LT(n, int(rows.size()));
        const auto& want = rows[size_t(n)];
        SCOPED_TRACE(n);
        for (int col = 0; col < 8; ++col) {
            const Variant& got = rs->fields().Item(col).Value();
            const Variant& w = want[size_t(col)];
            SCOPED_TRACE(rs->fields().Item(col).Name().toStdString());
            // Null has no value to compare, so it is settled here; the value checks below are
            // reached only when both sides hold something.
            if (w.isNull()) {
                EXPECT_TRUE(got.isNull());
                continue;
            }
            ASSERT_FALSE(got.isNull());
            // The type is checked as well as the value. A Byte comes back as an Integer variant,
            // which is why columns 2 and 3 share a case.
            switch (col) {
            case 0: EXPECT_EQ(got.type(), com::VarType::Long); EXPECT_EQ(got.longValue(), w.longValue()); break;
            case 1: EXPECT_EQ(got.type(), com::VarType::Boolean); EXPECT_EQ(got.boolValue(), w.boolValue()); break;
            case 2:
            case 3: EXPECT_EQ(got.type(), com::VarType::Integer); EXPECT_EQ(got.integerValue(), w.integerValue()); break;
            case 4: EXPECT_EQ(got.type(), com::VarType::Double); EXPECT_EQ(got.doubleValue(), w.doubleValue()); break;
            case 5:
                EXPECT_EQ(got.type(), com::VarType::Date);
                // The writer stores the OLE value as it stands, with whatever rounding its
                // fraction carries. What is read back is expected on the whole second, so the
                // wanted value goes through the same rounding and can then be compared exactly.
                EXPECT_EQ(got.dateValue(), com::roundOleToSecond(w.dateValue()));
                break;
            default:
                EXPECT_EQ(got.type(), com::VarType::String);
                EXPECT_EQ(got.stringValue(), w.stringValue());
                // QString's == takes a null string and an empty one as equal, so the line above
                // cannot tell them apart. This one fails when a null QString comes back for a
                // string that was not null when written.
                EXPECT_FALSE(got.stringValue().isNull() && !w.stringValue().isNull());
            }
        }
    }
    // Without this, a reader that lost the last rows, or gave none at all, would pass the loop.
    EXPECT_EQ(n, 300);

    // Null and "" stay apart in conditions too.
    auto count = [&](const QString& where) {
        auto r = c->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM Names_ WHERE ") + where);
        return r->fields().Item(0).Value().longValue();
    };
    // 300 rows with a cycle of six give 50 Nulls and 50 empty titles; a cycle of five gives 60
    // empty notes. If the import turned Null into an empty string, the first count would be 0 and
    // the second 100.
    EXPECT_EQ(count(QStringLiteral("Title IS NULL")), 50);
    EXPECT_EQ(count(QStringLiteral("Title = ''")), 50);
    EXPECT_EQ(count(QStringLiteral("Note = ''")), 60);

    // N holds the row's index, so the expected lengths can be worked out again from i.
    auto wide = c->Execute(QStringLiteral("SELECT A, B, C, N FROM Wide ORDER BY N"));
    for (int i = 0; i < 12; ++i, wide->MoveNext()) {
        ASSERT_FALSE(wide->isEOF());
        EXPECT_EQ(wide->fields().Item(0).Value().stringValue(), QString(200 + i, u'a'));
        if (i % 2)
            EXPECT_TRUE(wide->fields().Item(1).Value().isNull());
        else
            EXPECT_EQ(wide->fields().Item(1).Value().stringValue(), QString(20 * i, u'ø'));
        EXPECT_EQ(wide->fields().Item(2).Value().stringValue(), QString(250, u'c'));
        EXPECT_EQ(wide->fields().Item(3).Value().longValue(), i);
    }
    // The loop reads exactly twelve rows; this shows there is no thirteenth.
    EXPECT_TRUE(wide->isEOF());
}

// Jet 4 runs twice, with and without compressed text, as the two forms are decoded differently.
// The flag makes no difference to Jet 3, whose text has no compressed form here.
INSTANTIATE_TEST_SUITE_P(Versions, LegacyRoundTrip,
                         ::testing::Values(Version{"Jet3", JetVersion::Jet3, true},
                                           Version{"Jet4Compressed", JetVersion::Jet4, true},
                                           Version{"Jet4Plain", JetVersion::Jet4, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A database shaped like release 4.00's, for SQL on the snapshot.
Database releaseDatabase(JetVersion v, int extraNames = 0)
{
    // compressText and inlineMemoBytes keep their defaults. The tests rely on these rows: two
    // properties, two groups and three names, of which names 2 and 3 are in group 2.
    Database db;
    db.version = v;
    Table props{QStringLiteral("T_Properties"),
                {{QStringLiteral("Name"), ColumnType::Text, 50}, {QStringLiteral("Value"), ColumnType::Memo}},
                {{Variant(QStringLiteral("Version")), Variant(QStringLiteral("Osprey"))},
                 {Variant(QStringLiteral("Password")), Variant::null()}}};
    Table groups{QStringLiteral("T_Groups"),
                 {{QStringLiteral("GroupID"), ColumnType::Long}, {QStringLiteral("GroupText"), ColumnType::Text, 50}},
                 {{Variant(int32_t(1)), Variant(QStringLiteral("Administrators"))},
                  {Variant(int32_t(2)), Variant(QString::fromUtf8("Værksted"))}}};
    Table names{QStringLiteral("T_Names"),
                {{QStringLiteral("NameID"), ColumnType::Long},
                 {QStringLiteral("NameText"), ColumnType::Text, 50},
                 {QStringLiteral("GroupID"), ColumnType::Long}},
                {{Variant(int32_t(1)), Variant(QStringLiteral("{Superuser}")), Variant(int32_t(1))},
                 {Variant(int32_t(2)), Variant(QString::fromUtf8("Ørsted")), Variant(int32_t(2))},
                 {Variant(int32_t(3)), Variant(QStringLiteral("Andersen")), Variant(int32_t(2))}}};
    // The extra names are numbered from 100 and put in group 1, so they clash with no ID above and
    // leave the names of group 2 as they are. With extraNames 1 the table has four rows, in
    // otherwise the same database.
    for (int i = 0; i < extraNames; ++i)
        names.rows.push_back({Variant(int32_t(100 + i)), Variant(QStringLiteral("Extra %1").arg(i)), Variant(int32_t(1))});
    db.tables = {props, groups, names};
    return db;
}

class LegacySnapshot : public ::testing::TestWithParam<Version> {
protected:
    // Runs before each test, so the file has been read once and c is open on its snapshot when the
    // test body starts. Tests that count imports must therefore take their starting count in the
    // body.
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("Pelmora.mdb"));
        writeJetFile(path, releaseDatabase(GetParam().version));
        c = openFile(path);
    }
    // Members are destroyed in the reverse of this order: the connection is let go first and the
    // folder removed last.
    QTemporaryDir dir;
    QString path;
    ConnectionPtr c;
};

TEST_P(LegacySnapshot, JoinWithOrderConditionsAndCommands)
{
    auto rs = c->Execute(QStringLiteral("SELECT n.NameText, g.GroupText FROM T_Names AS n "
                                        "JOIN T_Groups AS g ON g.GroupID = n.GroupID ORDER BY n.NameText"));
    // The expected order has the brace between A and Ø. A linguistic order that puts punctuation
    // before letters would list {Superuser} first.
    QStringList got;
    for (; !rs->isEOF(); rs->MoveNext())
        got << rs->fields().Item(0).Value().stringValue() + u'/' + rs->fields().Item(1).Value().stringValue();
    // In the order of the case-blind Unicode collation of the file engine.
    EXPECT_EQ(got, (QStringList{QStringLiteral("Andersen/Værksted"), QStringLiteral("{Superuser}/Administrators"),
                                QStringLiteral("Ørsted/Værksted")}));

    // Jet compares text without regard to case.
    auto version = c->Execute(QStringLiteral("SELECT Value FROM T_Properties WHERE Name='VERSION'"));
    // The stored name is "Version" and the condition asks for 'VERSION', so a row is found only if
    // = ignores case. The assertion keeps the next line from reading a field where there is no
    // row.
    ASSERT_FALSE(version->isEOF());
    EXPECT_EQ(version->fields().Item(0).Value().stringValue(), QStringLiteral("Osprey"));

    auto cmd = std::make_shared<Command>();
    cmd->setActiveConnection(c);
    cmd->setCommandType(adCmdText);
    // The parameters are added without names, so each ? takes its value by position: GroupID
    // first, then the pattern.
    cmd->setCommandText(QStringLiteral("SELECT NameText FROM T_Names WHERE GroupID = ? AND NameText LIKE ?"));
    cmd->parameters().Append(cmd->CreateParameter(QString(), DataType::adInteger, adParamInput, 0, Variant(int32_t(2))));
    // The lower-case ø has to match the Ø of "Ørsted". SQLite's built-in LIKE ignores case only
    // for ASCII letters and would find nothing here. Group 2 also holds Andersen, which the
    // pattern must leave out.
    cmd->parameters().Append(cmd->CreateParameter(QString(), DataType::adVarWChar, adParamInput, 50, Variant(QString::fromUtf8("ør%"))));
    auto found = cmd->Execute();
    ASSERT_FALSE(found->isEOF());
    EXPECT_EQ(found->fields().Item(0).Value().stringValue(), QString::fromUtf8("Ørsted"));
    found->MoveNext();
    EXPECT_TRUE(found->isEOF());

    // A unit of work that only reads runs as on any database.
    c->BeginTrans();
    c->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Groups"));
    c->CommitTrans();
}

TEST_P(LegacySnapshot, StoredQueryOfTheCatalogueRunsOnTheSnapshot)
{
    StoredQuery q;
    q.name = QStringLiteral("spLegacyTestNamesOfGroup");
    q.params = {{QStringLiteral("GroupID"), DataType::adInteger}};
    q.sql = QStringLiteral("SELECT [NameID], [NameText] FROM [T_Names] WHERE [GroupID] = ? ORDER BY [NameID]");
    q.columns = {{QStringLiteral("NameID"), DataType::adInteger}, {QStringLiteral("NameText"), DataType::adVarWChar, 50}};
    // The catalogue is one shared instance and the query is not taken out again, so its name must
    // differ from every real query's. The test runs once for each version, so the same name is
    // added twice in one process.
    QueryCatalogue::instance().add(q);
    auto cmd = std::make_shared<Command>();
    cmd->setActiveConnection(c);
    cmd->setCommandType(adCmdStoredProc);
    // With adCmdStoredProc the command text is the name to look up in the catalogue, not SQL. The
    // one parameter has no name and fills the query's GroupID by position.
    cmd->setCommandText(q.name);
    cmd->parameters().Append(cmd->CreateParameter(QString(), DataType::adInteger, adParamInput, 0, Variant(int32_t(2))));
    auto rs = cmd->Execute();
    std::vector<int32_t> ids;
    for (; !rs->isEOF(); rs->MoveNext())
        ids.push_back(rs->fields().Item(QStringLiteral("NameID")).Value().longValue());
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3}));
}

TEST_P(LegacySnapshot, EveryWriteRaisesTheReadOnlyErrorNamingTheFile)
{
    const QString statements[] = {
        QStringLiteral("DELETE FROM T_Properties"),
        QStringLiteral("UPDATE T_Names SET NameText = 'x'"),
        QStringLiteral("INSERT INTO T_Groups (GroupID, GroupText) VALUES (9, 'x')"),
        QStringLiteral("CREATE TABLE T_New (x INTEGER)"),
        QStringLiteral("DROP TABLE T_Names"),
        QStringLiteral("PRAGMA user_version = 5"),
        QStringLiteral("CREATE TEMP TABLE t (x)"),
    };
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        QString text;
        EXPECT_EQ(errorOf([&] { c->Execute(sql); }, &text), kReadOnlyError);
        // The user sees this text, so the number alone is not enough: it must name the file and
        // say that it is of an earlier release.
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("earlier release"))) << text.toStdString();
        // The error must also be in the connection's Errors collection, where ADO callers look for
        // it. The size is asserted first because front() on an empty collection is undefined.
        ASSERT_FALSE(c->Errors().empty());
        EXPECT_EQ(c->Errors().front().number, kReadOnlyError);
    }
    // An updatable record set is refused when it is opened.
    auto rs = std::make_shared<Recordset>();
    QString text;
    EXPECT_EQ(errorOf([&] { rs->Open(QStringLiteral("SELECT * FROM T_Groups"), c, adOpenKeyset, adLockOptimistic, adCmdText); },
                      &text),
              kReadOnlyError);
    EXPECT_TRUE(text.contains(path));
    // A changing command with parameters too.
    auto cmd = std::make_shared<Command>();
    cmd->setActiveConnection(c);
    cmd->setCommandType(adCmdText);
    // This goes through a Command with a bound value instead of Connection::Execute, so the
    // refusal has to hold on that path too.
    cmd->setCommandText(QStringLiteral("UPDATE T_Groups SET GroupText = ? WHERE GroupID = 1"));
    cmd->parameters().Append(cmd->CreateParameter(QString(), DataType::adVarWChar, adParamInput, 50, Variant(QStringLiteral("x"))));
    EXPECT_EQ(errorOf([&] { cmd->Execute(); }), kReadOnlyError);
    // Nothing changed.
    auto check = c->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Properties"));
    // The DELETE without a condition was the first statement above; had it got through, this count
    // would be 0.
    EXPECT_EQ(check->fields().Item(0).Value().longValue(), 2);
}

TEST_P(LegacySnapshot, SecondOpenReusesTheSnapshotAndAChangedFileIsReadAgain)
{
    // Taken after SetUp has opened the file, so that first import is already counted. The two
    // opens that follow must add nothing.
    const int imports = legacySnapshotImports();
    auto again = openFile(path);
    auto third = openFile(path);
    EXPECT_EQ(legacySnapshotImports(), imports);

    // The file changes on disk: one more name.
    writeJetFile(path, releaseDatabase(GetParam().version, 1));
    // The same path is now a different file. One short row more may fit on the page the others are
    // on, so the size alone need not show the change. Exactly one new import is expected.
    auto changed = openFile(path);
    EXPECT_EQ(legacySnapshotImports(), imports + 1);
    auto n = changed->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Names"));
    EXPECT_EQ(n->fields().Item(0).Value().longValue(), 4);
    // A connection opened before the change goes on reading what it read.
    auto old = again->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Names"));
    // The older snapshot must stay usable for as long as a connection holds it: the new import may
    // not replace or remove it under again, which still sees three names while changed sees four.
    EXPECT_EQ(old->fields().Item(0).Value().longValue(), 3);

}

INSTANTIATE_TEST_SUITE_P(Versions, LegacySnapshot,
                         ::testing::Values(Version{"Jet3", JetVersion::Jet3, true},
                                           Version{"Jet4", JetVersion::Jet4, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Run as a child process by the test below: opens the file it is given, says so, and is killed
// with the connection open.
TEST(LegacyChild, OpenAndDie)
{
    const QByteArray file = qgetenv("PELMORA_LEGACY_CHILD_FILE");
    // In an ordinary run the variable is not set and the test skips itself; otherwise the kill
    // below would end the whole test run.
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of NothingOfASnapshotOutlivesAKilledProcess";
    auto c = openFile(QString::fromLocal8Bit(file));
    auto rs = c->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Names"));
    std::printf("NAMES=%d\n", int(rs->fields().Item(0).Value().longValue()));
    // Standard output is a pipe here and so is buffered in full. SIGKILL leaves no chance to flush
    // it, and without this line the parent would never see the count.
    std::fflush(stdout);
    // SIGKILL cannot be caught, so no destructor or exit handler runs. Whatever cleans up the
    // snapshot must already have been done, or be done by the system.
    std::raise(SIGKILL);
}

// A snapshot holds every user table in the clear: it must not stay behind when the process is
// killed. Folders of plain copies that earlier builds left go at the first open.
TEST(LegacyProcess, NothingOfASnapshotOutlivesAKilledProcess)
{
    // dir holds the database. temp becomes the child's TMPDIR and holds nothing but what this test
    // and the child put there, so it can be checked for leftovers at the end.
    QTemporaryDir dir, temp;
    const QString path = dir.filePath(QStringLiteral("Pelmora.mdb"));
    writeJetFile(path, releaseDatabase(JetVersion::Jet4));
    // Stands for a folder left by an earlier build, with a plain copy in it. The child's open has
    // to remove it.
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("pelmora-legacy-Ab12Cd")));
    QFile stale(temp.filePath(QStringLiteral("pelmora-legacy-Ab12Cd/snapshot-1.db")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old plain copy");
    stale.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELMORA_LEGACY_CHILD_FILE"), path);
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    child.setProcessEnvironment(env);
    // The child is this same test program, found through Linux's /proc, with a filter that runs
    // only the test above. The environment set before the start tells it which file to open and
    // where its temporary folder is.
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=LegacyChild.OpenAndDie")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // Shows that the child really had the snapshot open and could read it. If it had failed
    // earlier, an empty folder would prove nothing.
    ASSERT_TRUE(out.contains(QStringLiteral("NAMES=3"))) << out.toStdString()
                                                          << child.readAllStandardError().toStdString();
    // CrashExit means the child was ended by a signal, not that it returned from main.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Hidden entries are listed too. An empty list shows both things at once: the old folder was
    // removed, and the killed child left nothing of its own.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}
// Files that are not what they seem, and the current database beside them.
class LegacyFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(LegacyFiles, KeyedSqlCipherFileStillOpensAsBefore)
{
    const QString path = dir.filePath(QStringLiteral("Pelmora.mdb"));
    // The file has the same .mdb name as a Jet file, so the two kinds have to be told apart by
    // content, not by extension.
    createDatabaseFile(path, QStringLiteral("s3cret"));
    EXPECT_FALSE(isLegacyJetFile(path));
    auto c = std::make_shared<Connection>();
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=s3cret").arg(path));
    // A write must work here, unlike on a legacy snapshot, which shows that the file took the
    // ordinary path.
    c->Execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    c->Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    auto rs = c->Execute(QStringLiteral("SELECT x FROM t"));
    EXPECT_EQ(rs->fields().Item(0).Value().longValue(), 1);
    c->Close();
    // openFile gives no password. Only some error is asked for, not a particular number.
    EXPECT_NE(errorOf([&] { openFile(path); }), 0) << "without its key the file cannot be read";
}

TEST_F(LegacyFiles, DamagedJetAndAceFilesGiveAClearErrorNamingThem)
{
    const QByteArray good = jetFileBytes(releaseDatabase(JetVersion::Jet4));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // QByteArray shares its bytes until one copy is written to; data() makes a copy of its own
    // first, so good stays whole for the other cases.
    QByteArray ace = good;
    // The name of the format starts at byte 4 of the header page. The 16 bytes are the 15
    // characters and the closing zero.
    std::memcpy(ace.data() + 4, "Standard ACE DB", 16);
    QByteArray badCatalog = good;
    // Page 2, where a Jet file keeps the definition of its catalog table. Jet 4 pages are 4096
    // bytes, so this clears bytes 8192 to 12287 and leaves the header and the file's length as
    // they were.
    std::memset(badCatalog.data() + 2 * 4096, 0, 4096);
    // The first file loses 100 bytes and no longer ends on a page boundary. The second keeps
    // exactly four whole pages, so its length looks right and the loss shows only when a later
    // page is wanted. The third is shorter than a single page.
    const Case cases[] = {
        {"cut.mdb", good.left(good.size() - 100), "cut short"},
        {"pages.mdb", good.left(4 * 4096), "cannot be read"},
        {"head.mdb", good.left(3000), "cut short"},
        {"catalog.mdb", badCatalog, "catalog"},
        {"ace.accdb", ace, "ACE"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.filePath(QString::fromLatin1(k.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.bytes);
        f.close();
        QString text;
        // Made here rather than by openFile, so that the connection can still be looked at after
        // the failed Open: it must be left closed, not half open.
        auto c = std::make_shared<Connection>();
        EXPECT_EQ(errorOf([&] { c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path)); },
                          &text),
                  kUnreadable);
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(k.says))) << text.toStdString();
        EXPECT_EQ(c->State(), adStateClosed);
    }
}

// Damaged files that took libmdb down, or cost it hundreds of megabytes: each is refused with an
// error naming it, quickly, and this process goes on. An unchanged refused file is not read again.
TEST_F(LegacyFiles, HostileFilesCostOneRefusedOpenAndNothingElse)
{
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"crash-catalog-map-1.mdb", "stopped on it"},
        {"crash-catalog-map-2.mdb", "stopped on it"},
        {"memoloop.mdb", "longer than it says"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.filePath(QString::fromLatin1(k.name));
        // Works on a copy, as the time stamp is changed further down and the error has to name
        // this path.
        ASSERT_TRUE(QFile::copy(QStringLiteral(PELMORA_HOSTILE_MDB "/") + QString::fromLatin1(k.name), path));
        const int imports = legacySnapshotImports();
        const auto started = std::chrono::steady_clock::now();
        QString text;
        auto c = std::make_shared<Connection>();
        EXPECT_EQ(errorOf([&] { c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path)); },
                          &text),
                  kUnreadable);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(k.says))) << text.toStdString();
        EXPECT_EQ(c->State(), adStateClosed);
        // A refused read counts as an import too. That is what makes the counter able to show
        // whether the second open ran the reader again.
        EXPECT_EQ(legacySnapshotImports(), imports + 1);

        // Again, unchanged: the same refusal without reading it again.
        QString again;
        EXPECT_EQ(errorOf([&] { openFile(path); }, &again), kUnreadable);
        // The text must be the very same, so the remembered refusal keeps its reason and not only
        // its number.
        EXPECT_EQ(again, text);
        EXPECT_EQ(legacySnapshotImports(), imports + 1);
        // Changed (another time stamp): read again.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Only the time stamp changes, not the bytes. An hour back differs clearly from the time
        // of the copy, however coarse the file system's clock is. QFile needs the file open to set
        // its time.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        EXPECT_EQ(errorOf([&] { openFile(path); }), kUnreadable);
        EXPECT_EQ(legacySnapshotImports(), imports + 2);
    }
}

// Whatever the reader does at its limits (runs out of time on the clock or of processor time,
// writes a snapshot larger than it may, or dies) costs one refused open naming the file, and a
// refusal gives the reader's reason, its last words after any warnings. Stand-in readers reach
// each limit at once: the processor limit's end is the signal the system sends there (SIGXCPU),
// which a reader busy on several threads meets long before its time on the clock is up.
TEST_F(LegacyFiles, AReaderAtItsLimitsCostsOneRefusedOpen)
{
    // exec puts the command in the shell's place, so what is stopped is the sleep itself and not
    // only a shell around it. "large" writes 67108864 bytes, 64 MB, to descriptor 3, where the
    // reader delivers its snapshot: twice the limit set below. "busy" and "crash" send themselves
    // the signal, and "warns" must be reported by its last line alone.
    const struct {
        const char* name;
        const char* script;
        const char* says;
    } cases[] = {
        {"slow", "exec sleep 60", "longer than 1 seconds"},
        {"busy", "kill -XCPU $$", "longer than 1 seconds"},
        {"large", "exec head -c 67108864 /dev/zero >&3", "larger than 32 MB"},
        {"crash", "kill -SEGV $$", "stopped on it (SEGV)"},
        {"warns", "echo 'Warning: unknown column type 18 in T_Names' >&2; echo 'its catalog is damaged' >&2; exit 2",
         "cannot be read: its catalog is damaged"},
    };
    const QByteArray plugins = qgetenv("PELMORA_PLUGIN_PATH");
    const LegacyReaderLimits limits = legacyReaderLimits();
    // One second and 32 MB, which is 33554432 bytes. legacyReaderLimits gives a reference to the
    // settings the whole process uses, so the old values are kept above and put back after the
    // loop, as is the plugin path.
    legacyReaderLimits() = {1, 32ll << 20};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString folder = dir.filePath(QString::fromLatin1(k.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The provider looks for a program of this name in the plugin folder, so each case needs a
        // folder of its own with its own script.
        QFile reader(folder + QStringLiteral("/PelmoraJetReader"));
        ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
        reader.write(QByteArray("#!/bin/sh\n") + k.script + "\n");
        // Closed before it is run: Linux refuses to execute a file that is still open for writing,
        // and the script might not be fully on disk.
        reader.close();
        reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = folder + QStringLiteral("/Pelmora.mdb");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jetFileBytes(releaseDatabase(JetVersion::Jet4)));
        file.close();

        qputenv("PELMORA_PLUGIN_PATH", QFile::encodeName(folder));
        const auto started = std::chrono::steady_clock::now();
        QString text;
        EXPECT_EQ(errorOf([&] { openFile(path); }, &text), kUnreadable);
        // Far below the 60 seconds the slow reader would sleep, so it must have been stopped at
        // its limit and not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(k.says))) << text.toStdString();
    }
    qputenv("PELMORA_PLUGIN_PATH", plugins);
    legacyReaderLimits() = limits;
}

// While the reader works, the wait call runs again and again (the program keeps answering there);
// when it gives the read up, the reader is stopped at once, and that is no verdict on the file:
// the next open reads it again. A wait that has given up already starts no reader.
TEST_F(LegacyFiles, AWaitThatGivesUpStopsTheReaderAndRefusesNothing)
{
    const QString folder = dir.filePath(QStringLiteral("reader"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile reader(folder + QStringLiteral("/PelmoraJetReader"));
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
    // An ignored signal stays ignored across exec, so the sleep does not react to SIGTERM.
    // Stopping it at once takes a signal that cannot be ignored.
    reader.write("#!/bin/sh\ntrap '' TERM\nexec sleep 600\n");
    reader.close();
    reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = dir.filePath(QStringLiteral("Pelmora.mdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jetFileBytes(releaseDatabase(JetVersion::Jet4)));
    file.close();
    const QByteArray plugins = qgetenv("PELMORA_PLUGIN_PATH");
    qputenv("PELMORA_PLUGIN_PATH", QFile::encodeName(folder));
    const LegacyReaderLimits limits = legacyReaderLimits();
    // The time limit is as long as the sleep, so it cannot be what ends the read; only the wait
    // call can.
    legacyReaderLimits() = {600, 32ll << 20};
    int calls = 0;
    // True means go on waiting. Every fifth call gives false, so the first open ends at call 5 and
    // the second at call 10. The lambda holds calls by reference and must be replaced before this
    // test returns.
    const LegacyReaderWait previous = setLegacyReaderWait([&] { return ++calls % 5 != 0; });

    const int imports = legacySnapshotImports();
    QString text;
    EXPECT_EQ(errorOf([&] { openFile(path); }, &text), kUnreadable);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("stopped, as the program is ending"))) << text.toStdString();
    EXPECT_EQ(errorOf([&] { openFile(path); }), kUnreadable);
    EXPECT_EQ(calls, 10);
    // Both opens started a reader. A remembered refusal, as for a damaged file, would have left
    // this at one and calls at 5.
    EXPECT_EQ(legacySnapshotImports(), imports + 2);
    // Given up before it began: no reader starts at all.
    setLegacyReaderWait([] { return false; });
    EXPECT_EQ(errorOf([&] { openFile(path); }), kUnreadable);
    // Still two more than at the start: the third open was refused before any reader began.
    EXPECT_EQ(legacySnapshotImports(), imports + 2);

    setLegacyReaderWait(previous);
    legacyReaderLimits() = limits;
    qputenv("PELMORA_PLUGIN_PATH", plugins);
}

// A FIFO (or any file that is not a regular file) named as the database is refused at once:
// opening it would wait for a writer for good.
TEST_F(LegacyFiles, FifoNamedAsTheDatabaseIsRefusedAtOnce)
{
    const QString fifo = dir.filePath(QStringLiteral("Pelmora.mdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ::alarm(60); // a hang ends the test run here instead of waiting for good
    // Even the question what kind of file this is must not open the FIFO for reading, which blocks
    // until someone opens it for writing.
    EXPECT_FALSE(isLegacyJetFile(fifo));
    // Opening with the default mode and opening for reading only must both be refused, as either
    // could end up waiting.
    for (const QString& options : {QString(), QStringLiteral(";Mode=Read")}) {
        QString text;
        auto c = std::make_shared<Connection>();
        EXPECT_EQ(errorOf([&] { c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1%2").arg(fifo, options)); },
                          &text),
                  kUnreadable);
        EXPECT_TRUE(text.contains(fifo)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("not a regular file"))) << text.toStdString();
    }
    // Creating a database at this path must fail as well, not hang. Any error will do.
    EXPECT_NE(errorOf([&] { createDatabaseFile(fifo, QStringLiteral("s3cret")); }), 0);
    ::alarm(0);
}

// A link in the database's place is not followed, even to a good Jet file outside the folder (one
// this process read before, too): the open is refused naming the link, and no reader starts.
TEST_F(LegacyFiles, LinkNamedAsTheDatabaseIsRefusedNamingIt)
{
    const QString outside = dir.filePath(QStringLiteral("outside.mdb"));
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jetFileBytes(releaseDatabase(JetVersion::Jet4)));
    file.close();
    // In the second round the target has already been read, so a snapshot of the same file is at
    // hand. The link must be refused all the same and not served from it.
    for (const bool readBefore : {false, true}) {
        SCOPED_TRACE(readBefore);
        const QString folder = dir.filePath(readBefore ? QStringLiteral("after") : QStringLiteral("first"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString link = folder + QStringLiteral("/Pelmora.mdb");
        ASSERT_TRUE(QFile::link(outside, link));
        if (readBefore) {
            EXPECT_EQ(errorOf([&] { openFile(outside); }), 0);
        }
        // Counted after the target's own read, so the check below concerns the link alone.
        const int imports = legacySnapshotImports();
        QString text;
        EXPECT_EQ(errorOf([&] { openFile(link); }, &text), kUnreadable);
        EXPECT_TRUE(text.contains(link)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("symbolic link"))) << text.toStdString();
        EXPECT_EQ(legacySnapshotImports(), imports);
    }
}

TEST_F(LegacyFiles, WriterRefusesWhatItCannotWrite)
{
    // True only for std::invalid_argument, the exception the writer promises; any other escapes
    // and fails the test. Each table below has a single fault, so nothing else can be the cause of
    // the refusal.
    auto refuses = [](Database db) {
        try {
            jetFileBytes(db);
        } catch (const std::invalid_argument&) {
            return true;
        }
        return false;
    };
    Table t{QStringLiteral("T"), {{QStringLiteral("Flag"), ColumnType::YesNo}}, {{Variant::null()}}};
    EXPECT_TRUE(refuses({JetVersion::Jet4, {t}}));
    // Eight characters for a column of five.
    Table longText{QStringLiteral("T"), {{QStringLiteral("S"), ColumnType::Text, 5}}, {{Variant(QStringLiteral("too long"))}}};
    EXPECT_TRUE(refuses({JetVersion::Jet3, {longText}}));
    // The same letter is accepted for Jet 4, where titleOf uses it; only Jet 3 is held to code
    // page 1252.
    Table notCp1252{QStringLiteral("T"), {{QStringLiteral("S"), ColumnType::Text, 5}}, {{Variant(QStringLiteral("Ω"))}}};
    EXPECT_TRUE(refuses({JetVersion::Jet3, {notCp1252}}));
    // 5000 characters at one byte each cannot fit a Jet 3 page of 2048 bytes, and the writer does
    // not spread a memo over several pages.
    Table hugeMemo{QStringLiteral("T"), {{QStringLiteral("M"), ColumnType::Memo}}, {{Variant(QString(5000, u'x'))}}};
    EXPECT_TRUE(refuses({JetVersion::Jet3, {hugeMemo}}));
    // Text that looks like a number is not converted for a Long column.
    Table wrongKind{QStringLiteral("T"), {{QStringLiteral("N"), ColumnType::Long}}, {{Variant(QStringLiteral("1"))}}};
    EXPECT_TRUE(refuses({JetVersion::Jet4, {wrongKind}}));
}

} // namespace
