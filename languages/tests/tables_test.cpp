// The four string tables (built-in English and the three packs) hold the same ids, and each
// translation keeps what the reading code relies on: accelerators, placeholders, quotes, line
// breaks, filter bars, edge spaces, trailing colons and the fixed parts of format patterns.
#include "languages/tests/packs.h"

#include "platform/com/classregistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using langtest::Pack;

namespace {

// The ids of a table file, in file order.
QList<int32_t> idsOf(const QString& path)
{
    QList<int32_t> ids;
    QFile f(path);
    // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with an empty
    // list and its loops over the ids do nothing.
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return ids;
    }
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        // Blank lines and lines starting with '#' are skipped only after the counter has moved, so
        // a reported line number matches the file.
        const QString l = QString::fromUtf8(f.readLine()).trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        bool ok = false;
        // The id is the text before the first tab, or the whole line when there is no tab, so an
        // id without any text still counts as present here.
        const int32_t id = l.section(QLatin1Char('\t'), 0, 0).toInt(&ok);
        EXPECT_TRUE(ok) << path.toStdString() << ":" << line << " has no id";
        // A repeated id is reported and still added; callers that compare tables put the list into
        // a set, where it collapses.
        EXPECT_FALSE(ids.contains(id)) << path.toStdString() << ":" << line << " repeats id " << id;
        if (ok)
            ids.append(id);
    }
    return ids;
}

QString englishFile()
{
    return QStringLiteral(PELMORA_SOURCE_DIR "/data/resources/strings.tsv");
}

QString packFile(int32_t lcid)
{
    // The pack for 1033 is checked against the built-in table's own file; any other number names a
    // folder, so 1031 would give languages/1031/strings.tsv.
    if (lcid == 1033)
        return englishFile();
    return QStringLiteral(PELMORA_SOURCE_DIR "/languages/%1/strings.tsv").arg(lcid);
}

// Takes either a program identifier or a class identifier. The tests check the pointer for null
// with ASSERT_NE before they use it.
std::shared_ptr<TravinLib::IResources> createPack(const QString& id)
{
    return com::query<TravinLib::IResources>(com::ClassRegistry::instance().tryCreate(id));
}

// "&&" is a literal ampersand; a single "&" marks the accelerator.
int accelerators(const QString& s)
{
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != QLatin1Char('&'))
            continue;
        // Stepping over the second '&' keeps a pair from being counted: "A && B" gives 0, "Zoom
        // &in" gives 1 and "&&&x" gives 1. A lone '&' at the very end also counts.
        if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('&'))
            ++i;
        else
            ++n;
    }
    return n;
}

// Returns the white space itself rather than its length, so a tab in place of a space shows up as
// a difference. Text of nothing but spaces comes back whole, here and in trailing().
QString leading(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.left(i);
}

QString trailing(const QString& s)
{
    qsizetype i = s.size();
    while (i > 0 && s.at(i - 1).isSpace())
        --i;
    return s.mid(i);
}

// A format pattern with its quoted words taken out.
QString unquoted(const QString& s)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    QString r = s;
    // The empty quotes stay behind to mark the place: a pattern like dd "of" mmm becomes dd ""
    // mmm. A translated word may differ, but it must stand at the same point in the pattern.
    return r.replace(quoted, QStringLiteral("\"\""));
}

// The file filter's patterns: every second part of "text|pattern|text|pattern".
QStringList filterPatterns(const QString& s)
{
    QStringList out;
    const QStringList parts = s.split(QLatin1Char('|'));
    // Starts at 1 because part 0 is a description: "PDF|*.pdf|All|*.*" gives "*.pdf" and "*.*".
    // Text without a bar gives an empty list.
    for (qsizetype i = 1; i < parts.size(); i += 2)
        out.append(parts.at(i));
    return out;
}

// Ids whose text must equal the English outside quoted words, such as 26019 with "dd-mm-yy hh:mm".
// A new format pattern is compared this way only once its id is added here.
const QSet<int32_t> kFormatPatterns = {26019, 30011, 30012, 30021, 30022, 30031, 30032,
                                      30041, 30042, 30051, 30052, 30061, 30062};

class PackTables : public ::testing::TestWithParam<Pack> {};

} // namespace

TEST_P(PackTables, CreatedByIdentifierThenByClassIdentifier)
{
    const Pack p = GetParam();
    auto byProgId = createPack(QString::fromLatin1(p.progId));
    ASSERT_NE(byProgId, nullptr) << p.progId;
    EXPECT_EQ(byProgId->LocaleID(), p.lcid);
    // Id 0 holds the locale number as decimal text, so it has to agree with LocaleID().
    EXPECT_EQ(byProgId->GetString(0), QString::number(p.lcid));
    // Loaded now, the class identifier makes the same kind of object.
    auto byClsid = createPack(QString::fromLatin1(p.clsid));
    ASSERT_NE(byClsid, nullptr) << p.clsid;
    EXPECT_EQ(byClsid->LocaleID(), p.lcid);
    // A pack holds no pictures, whatever the id.
    for (int32_t id : {0, 1, 3, 7, 101, 102, 1001, 26200}) {
        EXPECT_EQ(byProgId->GetIcon(id), nullptr) << id;
        EXPECT_EQ(byProgId->GetBitmap(id), nullptr) << id;
        EXPECT_EQ(byProgId->GetCursor(id), nullptr) << id;
    }
    // Ids outside the table must give empty text; the comparison does not tell a null QString from
    // an empty one.
    EXPECT_EQ(byProgId->GetString(-1), QString());
    EXPECT_EQ(byProgId->GetString(99999), QString());
}

TEST_P(PackTables, SameIdsAsTheEnglishTableAndNoEmptyText)
{
    const Pack p = GetParam();
    const QList<int32_t> english = idsOf(englishFile());
    const QList<int32_t> pack = idsOf(packFile(p.lcid));
    const QSet<int32_t> e(english.begin(), english.end()), k(pack.begin(), pack.end());
    // The two loops check both directions and name each id: this one finds ids the pack lacks, the
    // next finds ids that only the pack has.
    for (int32_t id : english)
        EXPECT_TRUE(k.contains(id)) << "id " << id << " has no text in languages/" << p.lcid << "/strings.tsv";
    for (int32_t id : pack)
        EXPECT_TRUE(e.contains(id)) << "id " << id << " of pack " << p.lcid << " is not in the English table";

    // The id comparison reads only the first column of the files, so the texts are asked for
    // separately, from the created pack and from the built-in table.
    auto res = createPack(QString::fromLatin1(p.progId));
    ASSERT_NE(res, nullptr);
    PelmoraData::Resources builtIn;
    for (int32_t id : english) {
        EXPECT_FALSE(builtIn.GetString(id).isEmpty()) << "built-in id " << id;
        EXPECT_FALSE(res->GetString(id).isEmpty()) << "pack " << p.lcid << " id " << id;
    }
}

TEST_P(PackTables, TranslationsKeepMarkersPlaceholdersAndPatterns)
{
    const Pack p = GetParam();
    auto res = createPack(QString::fromLatin1(p.progId));
    ASSERT_NE(res, nullptr);
    PelmoraData::Resources builtIn;
    for (int32_t id : idsOf(englishFile())) {
        const QString en = builtIn.GetString(id);
        const QString tr = res->GetString(id);
        if (tr.isEmpty())
            continue; // reported by the id check
        const std::string where = "pack " + std::to_string(p.lcid) + " id " + std::to_string(id) + ": \"" +
                                  tr.toStdString() + "\"";
        // Only the number of accelerators is compared, not the letter or its place: "Zoom &in" and
        // "&Vergrößern" both count 1.
        EXPECT_EQ(accelerators(tr), accelerators(en)) << where;
        EXPECT_LE(accelerators(tr), 1) << where;
        // Compares how often each marker occurs, not where, since a translation may reorder its
        // words. A tab is not among the markers, so a translation may add a shortcut such as
        // "\t(Alt-Z)".
        for (const char* marker : {"#", "@@", "\n", "|", "\""})
            EXPECT_EQ(tr.count(QLatin1String(marker)), en.count(QLatin1String(marker)))
                << where << " marker " << (marker[0] == '\n' ? "\\n" : marker);
        EXPECT_EQ(leading(tr), leading(en)) << where << " leading spaces";
        EXPECT_EQ(trailing(tr), trailing(en)) << where << " trailing spaces";
        // Trimmed first, so a colon followed by spaces still counts as a trailing colon; the
        // spaces have their own check above.
        EXPECT_EQ(tr.trimmed().endsWith(QLatin1Char(':')), en.trimmed().endsWith(QLatin1Char(':')))
            << where << " trailing colon";
        if (kFormatPatterns.contains(id)) {
            EXPECT_EQ(unquoted(tr), unquoted(en)) << where << " format pattern";
        }
        // The equal number of bars is checked above; here the patterns themselves must match,
        // while the descriptions between them may be translated.
        if (en.contains(QLatin1Char('|'))) {
            EXPECT_EQ(filterPatterns(tr), filterPatterns(en)) << where << " filter patterns";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Packs, PackTables, ::testing::ValuesIn(langtest::kPacks), langtest::packName);

// One id with its exact expected text for each language. The texts are UTF-8 and are read with
// fromUtf8, which "Vergrößern" needs.
struct TellingRow {
    int32_t id;
    const char* english;
    const char* danish;
    const char* german;
};

class TellingRows : public ::testing::TestWithParam<TellingRow> {};

TEST_P(TellingRows, AreExactInEveryTable)
{
    const TellingRow r = GetParam();
    PelmoraData::Resources builtIn;
    EXPECT_EQ(builtIn.GetString(r.id), QString::fromUtf8(r.english));
    // Paired by index with langtest::kPacks, so the order must be the same: Danish, German,
    // English. A pack added or moved there needs the same change here.
    const std::array<const char*, 3> want = {r.danish, r.german, r.english};
    for (size_t i = 0; i < langtest::kPacks.size(); ++i) {
        auto res = createPack(QString::fromLatin1(langtest::kPacks[i].progId));
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(res->GetString(r.id), QString::fromUtf8(want[i])) << langtest::kPacks[i].progId;
    }
}

// Each row's test is named after its id, such as Id1311. Test names must be unique within a suite,
// so an id can have only one row.
INSTANTIATE_TEST_SUITE_P(
    Rows, TellingRows,
    ::testing::Values(TellingRow{100, "Pel_Mora", "Pel_Mora", "Pel_Mora"},
                      TellingRow{200, "HPNCSTXZ", "HPTKSVXZ", "HDNKSTXZ"},
                      TellingRow{1311, "Zoom &in", "Zoom &ind\t(Alt-Z)", "&Vergrößern\t(Alt-Z)"},
                      TellingRow{1312, "Zoom o&ut", "Zoom &ud\t(Alt-X)", "Ver&kleinern\t(Alt-X)"},
                      TellingRow{1609, "PDF file", "PDF-fil", "PDF-Datei"},
                      TellingRow{3201, "Administrators", "Administratorer", "Administratoren"},
                      TellingRow{3202, "Managers", "Manager", "Manager"},
                      TellingRow{3203, "Users", "Brugere", "Benutzer"},
                      TellingRow{26019, "dd-mm-yy hh:mm", "dd-mm-yy hh:mm", "dd-mm-yy hh:mm"},
                      TellingRow{26205, "in", "in", "in"}, TellingRow{26207, "cm", "cm", "cm"},
                      TellingRow{30032, "dd ddd", "dd ddd", "dd ddd"}),
    [](const ::testing::TestParamInfo<TellingRow>& i) { return "Id" + std::to_string(i.param.id); });

// PackTables compares the value of id 0 only for the packs; this covers the built-in object.
TEST(BuiltInTable, IdZeroIsEnglish)
{
    PelmoraData::Resources builtIn;
    EXPECT_EQ(builtIn.GetString(0), QStringLiteral("1033"));
    EXPECT_EQ(builtIn.LocaleID(), 1033);
}
