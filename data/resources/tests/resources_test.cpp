// Texts, locale, pictures and Export of the resources class.
#include "data/resources/resources.h"

#include "platform/com/comerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using PelmoraData::ResourceLibrary;
using PelmoraData::Resources;

namespace {

// The ":/" prefix means Qt's resource system, so these files are compiled into the test binary.
// Tests also read the expected bytes straight from below this root.
const QString kTestRoot = QStringLiteral(":/ResourcesTest");
// No resource is registered under this root, so lookups in it take the path where a library has no
// tables at all.
const QString kEmptyRoot = QStringLiteral(":/NoSuchLibrary");

// Stands in where the constructor wants a function that builds the holiday table. The table it
// returns is empty, so calendar searches on such a Resources object find nothing.
PelmoraData::HolidayTable noHolidays(Resources&)
{
    return {};
}

// A file that cannot be opened yields a marker text instead of an empty array, so a missing file
// cannot pass for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ---- the built-in string table ----

struct TextCase {
    // Becomes the last part of the generated test name, so it must be unique in the list and made
    // of letters, digits and underscores.
    const char* name;
    int32_t id;
    const char* text;
};

class BuiltInText : public ::testing::TestWithParam<TextCase> {};

TEST_P(BuiltInText, ReadsVerbatim)
{
    Resources res;
    EXPECT_EQ(res.GetString(GetParam().id), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BuiltInText,
    ::testing::Values(
        TextCase{"LocaleText", 0, "1033"},
        TextCase{"NotYetImplemented", 90, "Not yet implemented."},
        TextCase{"SessionTakenOver", 95,
                 "Another user is logged on using Your account. Pel Mora will be terminated now."},
        TextCase{"ProductName", 100, "Pel_Mora"},
        TextCase{"KeyLetters", 200, "HPNCSTXZ"},
        TextCase{"WrongPassword", 903, "Password is not correct."},
        TextCase{"RepeatedErrorEndsInQuote", 1009, "Repeated error (no., text):  \""},
        TextCase{"UnknownUser", 4090, "Unknown username - cannot login."},
        TextCase{"MisspeltRessources", 4290, "You are not authorized to add new ressources."},
        TextCase{"ClusterCreate", 4690, "You are not authorized to create activity-bars for other ressources."},
        TextCase{"MissingLoginName", 4890, "Internal error: missing ressource name/id for new login."},
        TextCase{"TwoLineQuestion", 22051,
                 "If you continue, all edits for this resource will be lost.\nPress 'Yes' to continue."},
        TextCase{"EmptyLineInQuestion", 25102,
                 "Do you want to edit all occurrences of this activity ?\n\nClick 'Yes' to edit all "
                 "occurrences.\nClick 'No' to edit this occurrence only."},
        TextCase{"FormatWithQuotes", 30031, "\"Week \"ww\" \" yyyy"},
        TextCase{"QuarterName", 30050, "1 Quarter"}),
    [](const auto& info) { return std::string(info.param.name); });

// Negative and extreme ids count as plain misses, not as errors. A null and an empty QString
// compare equal, so the check does not tell a missing entry from one with blank text.
TEST(BuiltInText, UnknownIdsReadEmpty)
{
    Resources res;
    // Ids no program reads (121, 8000, 40000) and ids nobody defines.
    for (int32_t id : {121, 8000, 40000, 26016, 1, -1, 99999, INT32_MAX, INT32_MIN})
        EXPECT_EQ(res.GetString(id), QString()) << id;
}

// Checks only that a text is there; the wording of a few of these ids is pinned by the
// parameterised cases above. The id is streamed so that a failure in the loop shows which one
// lacks its text.
TEST(BuiltInText, EveryDataLayerErrorHasItsText)
{
    Resources res;
    for (int32_t id : {90, 95, 903, 4090, 4190, 4191, 4192, 4195, 4290, 4291, 4292, 4295, 4296, 4390, 4391, 4392,
                       4395, 4396, 4590, 4591, 4592, 4595, 4690, 4691, 4692, 4890})
        EXPECT_FALSE(res.GetString(id).isEmpty()) << id;
}

TEST(BuiltInResources, LocaleIdIs1033)
{
    Resources res;
    EXPECT_EQ(res.LocaleID(), 1033);
}

// ---- _Resources.GetString(Variant) ----

struct VariantCase {
    const char* name;
    com::Variant id;
    const char* text;
};

class VariantText : public ::testing::TestWithParam<VariantCase> {};

// Takes the Variant overload of GetString, which converts to a 32-bit id first. An id that cannot
// be converted must read as empty text; an exception would fail the test.
TEST_P(VariantText, ConvertsToLongOrReadsEmpty)
{
    Resources res;
    EXPECT_EQ(res.GetString(GetParam().id), QString::fromUtf8(GetParam().text));
}

// 89.5 lies halfway between 89 and 90 and goes to the even one, 90, hence that text. An empty
// variant converts to 0 and reads "1033", while Null has no number and reads empty. 1e12 does not
// fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Ids, VariantText,
    ::testing::Values(VariantCase{"Long", com::Variant(int32_t(4090)), "Unknown username - cannot login."},
                      VariantCase{"Integer", com::Variant(int16_t(90)), "Not yet implemented."},
                      VariantCase{"NumericText", com::Variant("903"), "Password is not correct."},
                      VariantCase{"DoubleRoundsHalfEven", com::Variant(89.5), "Not yet implemented."},
                      VariantCase{"EmptyIsZero", com::Variant(), "1033"},
                      VariantCase{"NotANumber", com::Variant("x"), ""},
                      VariantCase{"Null", com::Variant::null(), ""},
                      VariantCase{"TooLarge", com::Variant(1e12), ""},
                      VariantCase{"UnknownId", com::Variant(int32_t(121)), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- another library's tables ----

TEST(LibraryResources, TableOfAnotherLibrary)
{
    Resources res(kTestRoot, &noHolidays);
    EXPECT_EQ(res.LocaleID(), 1030);
    EXPECT_EQ(res.GetString(5), QStringLiteral("fem"));
    EXPECT_EQ(res.GetString(6), QStringLiteral("line one\nline two"));
    EXPECT_EQ(res.GetString(4090), QString()); // not in that table
    double t0 = 0, t1 = 0;
    QString name;
    int32_t level = 0;
    // The bounds are day numbers, here March 2023 to December 2025. With no holidays the search
    // answers false.
    EXPECT_FALSE(res.GetFirst(45000, 46000, t0, t1, name, level));
}

TEST(LibraryResources, LibraryWithoutTablesAnswersEmpty)
{
    Resources res(kEmptyRoot, &noHolidays);
    // Without a locale the answer is 0, and id 0, which gives "1033" in the built-in table, is
    // empty here.
    EXPECT_EQ(res.LocaleID(), 0);
    EXPECT_EQ(res.GetString(0), QString());
    EXPECT_EQ(res.GetBitmap(101), nullptr);
    EXPECT_EQ(res.GetIcon(1), nullptr);
}

// Four of the eight lines survive: 1, 2, 4 and 5. The comment, the line with id "x", the one
// without an id and the one without a tab are dropped without stopping the parse. Line endings are
// mixed, and the last line has none.
TEST(StringTableText, EscapesCommentsAndBadLines)
{
    // The literal is split after \xa6 because a hex escape takes in every hex digit that follows,
    // and the "b" of "ble" is one.
    const auto table = ResourceLibrary::parseStrings("# comment\r\n"
                                                     "1\ta\\tb\\\\c\\r\\n\r\n"
                                                     "2\t\r\n"
                                                     "x\tnot a number\n"
                                                     "\tno id\n"
                                                     "3 no tab\n"
                                                     "4\tkeeps \\q and \"quotes\"\n"
                                                     "5\t\xc3\xa6" "ble");
    EXPECT_EQ(table.size(), 4);
    // The escaped \r\n belongs to the text, while the real CR LF after it only ends the line, so
    // exactly one pair remains.
    EXPECT_EQ(table.value(1), QStringLiteral("a\tb\\c\r\n"));
    EXPECT_TRUE(table.contains(2));
    EXPECT_EQ(table.value(2), QString());
    // An unknown escape such as \q keeps its backslash.
    EXPECT_EQ(table.value(4), QStringLiteral("keeps \\q and \"quotes\""));
    EXPECT_EQ(table.value(5), QString::fromUtf8("\xc3\xa6" "ble"));
}

// ---- pictures ----

TEST(Pictures, BuiltInPicturesByKindAndId)
{
    Resources res;
    for (int32_t id : {101, 102, 103, 104, 105, 106, 108, 109, 110, 201, 202, 203, 204, 301, 302, 303, 304}) {
        auto pic = res.GetBitmap(id);
        // ASSERT ends the test here, because the lines below dereference the pointer.
        ASSERT_NE(pic, nullptr) << "bitmap " << id;
        EXPECT_EQ(pic->kind(), TravinLib::Picture::Kind::Bitmap);
        EXPECT_EQ(pic->id(), id);
        // These four bytes open the signature of a PNG file, so the data is the encoded picture,
        // not decoded pixels.
        EXPECT_TRUE(pic->data().startsWith("\x89PNG")) << id;
    }
    // Id 102 is also in the bitmap list above: each kind has its own ids, and the method called
    // decides which picture is meant.
    for (int32_t id : {1, 102, 1001, 1011, 1012, 1600, 26200}) {
        auto pic = res.GetIcon(id);
        ASSERT_NE(pic, nullptr) << "icon " << id;
        EXPECT_EQ(pic->kind(), TravinLib::Picture::Kind::Icon);
    }
    EXPECT_EQ(res.GetBitmap(107), nullptr);
    EXPECT_EQ(res.GetIcon(101), nullptr); // a bitmap id asked as an icon
    EXPECT_EQ(res.GetCursor(1), nullptr); // the library carries no cursors
}

TEST(Pictures, CursorCarriesItsHotSpot)
{
    Resources res(kTestRoot, &noHolidays);
    auto cursor = res.GetCursor(3);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->hotX(), 4);
    EXPECT_EQ(cursor->hotY(), 5);
    // Id 7 proves that this library does hold bitmaps, so the null for id 3 means that a cursor is
    // not handed out as a bitmap.
    ASSERT_NE(res.GetBitmap(7), nullptr);
    EXPECT_EQ(res.GetBitmap(3), nullptr);
}

// ---- Export ----

class ExportTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, and QTemporaryDir deletes its folder when
    // destroyed, so no test sees another's files.
    QTemporaryDir dir;
    Resources res{kTestRoot, &noHolidays};
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(ExportTest, WritesTheResourceBytesExactly)
{
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(res.Export("DATABASE", "DB_EMPTY", path("Pelmora.mdb")));
    EXPECT_EQ(readFile(path("Pelmora.mdb")), readFile(kTestRoot + "/custom/DATABASE/DB_EMPTY"));
}

TEST_F(ExportTest, NamesIgnoreLetterCaseAndNumbersMayBeGivenEitherWay)
{
    EXPECT_TRUE(res.Export("database", "db_empty", path("a")));
    // Type and name may be integer variants of different widths, or text with a leading "#" as in
    // the next call.
    EXPECT_TRUE(res.Export(com::Variant(int32_t(7)), com::Variant(int16_t(5)), path("b")));
    EXPECT_TRUE(res.Export("#7", "#5", path("c")));
    EXPECT_EQ(readFile(path("c")), QByteArray("numbered"));
}

TEST_F(ExportTest, ReplacesALongerFileWhole)
{
    {
        // The inner block destroys the QFile, which flushes and closes it, before Export writes to
        // the same path.
        QFile old(path("old.mdb"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    EXPECT_TRUE(res.Export("DATABASE", "DB_EMPTY", path("old.mdb")));
    // Had Export written over the old content without truncating it, some of the 4096 x bytes
    // would remain after the resource's own.
    EXPECT_EQ(readFile(path("old.mdb")), readFile(kTestRoot + "/custom/DATABASE/DB_EMPTY"));
}

TEST_F(ExportTest, FailuresAnswerFalseAndWriteNothing)
{
    // Export does not create missing folders; the next line checks that none appeared.
    EXPECT_FALSE(res.Export("DATABASE", "DB_EMPTY", path("missing/folder/Pelmora.mdb")));
    EXPECT_FALSE(QDir(path("missing")).exists());
    EXPECT_FALSE(res.Export("DATABASE", "NO_SUCH", path("x")));
    EXPECT_FALSE(res.Export("NOTYPE", "DB_EMPTY", path("x")));
    EXPECT_FALSE(res.Export(com::Variant(), "DB_EMPTY", path("x")));
    EXPECT_FALSE(res.Export("DATABASE", com::Variant::null(), path("x")));
    // Resolved as a path, this name would lead back to an existing entry. It is refused because
    // names must match an entry as they stand.
    EXPECT_FALSE(res.Export("DATABASE", "../DATABASE/DB_EMPTY", path("x")));
    // The failing calls above that name "x" share this one target, so a single check covers them.
    EXPECT_FALSE(QFile::exists(path("x")));
    EXPECT_FALSE(res.Export("DATABASE", "DB_EMPTY", QString()));
    EXPECT_FALSE(res.Export("DATABASE", "DB_EMPTY", dir.path())); // a folder, not a file
}

TEST_F(ExportTest, BuiltInLibraryHasNoDatabaseTemplate)
{
    Resources builtIn;
    EXPECT_FALSE(builtIn.Export("DATABASE", "DB_EMPTY", path("Pelmora.mdb")));
    EXPECT_FALSE(QFile::exists(path("Pelmora.mdb")));
}

} // namespace
