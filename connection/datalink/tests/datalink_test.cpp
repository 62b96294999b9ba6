// The data-link library: the file format byte for byte, reading older encodings, the buffer
// contract of LoadStringFromStorage, the creation dispositions, and the server list sources.
#include "common/tests/scopedenv.h"
#include "connection/datalink/datalinkfile.h"
#include "connection/datalink/ostrel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using namespace Ostrel;

// A data-link file as the Windows data-link tool writes it (UTF-16LE, mark, CRLF).
const unsigned char kWindowsFile[] = {
    0xFF, 0xFE, 0x5B, 0x00, 0x6F, 0x00, 0x6C, 0x00, 0x65, 0x00, 0x64, 0x00, 0x62, 0x00, 0x5D, 0x00,
    0x0D, 0x00, 0x0A, 0x00, 0x3B, 0x00, 0x20, 0x00, 0x45, 0x00, 0x76, 0x00, 0x65, 0x00, 0x72, 0x00,
    0x79, 0x00, 0x74, 0x00, 0x68, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x67, 0x00, 0x20, 0x00, 0x61, 0x00,
    0x66, 0x00, 0x74, 0x00, 0x65, 0x00, 0x72, 0x00, 0x20, 0x00, 0x74, 0x00, 0x68, 0x00, 0x69, 0x00,
    0x73, 0x00, 0x20, 0x00, 0x6C, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x65, 0x00, 0x20, 0x00, 0x69, 0x00,
    0x73, 0x00, 0x20, 0x00, 0x61, 0x00, 0x6E, 0x00, 0x20, 0x00, 0x4F, 0x00, 0x4C, 0x00, 0x45, 0x00,
    0x20, 0x00, 0x44, 0x00, 0x42, 0x00, 0x20, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x69, 0x00, 0x74, 0x00,
    0x73, 0x00, 0x74, 0x00, 0x72, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x67, 0x00, 0x0D, 0x00, 0x0A, 0x00,
    0x50, 0x00, 0x72, 0x00, 0x6F, 0x00, 0x76, 0x00, 0x69, 0x00, 0x64, 0x00, 0x65, 0x00, 0x72, 0x00,
    0x3D, 0x00, 0x4D, 0x00, 0x69, 0x00, 0x63, 0x00, 0x72, 0x00, 0x6F, 0x00, 0x73, 0x00, 0x6F, 0x00,
    0x66, 0x00, 0x74, 0x00, 0x2E, 0x00, 0x4A, 0x00, 0x65, 0x00, 0x74, 0x00, 0x2E, 0x00, 0x4F, 0x00,
    0x4C, 0x00, 0x45, 0x00, 0x44, 0x00, 0x42, 0x00, 0x2E, 0x00, 0x34, 0x00, 0x2E, 0x00, 0x30, 0x00,
    0x3B, 0x00, 0x44, 0x00, 0x61, 0x00, 0x74, 0x00, 0x61, 0x00, 0x20, 0x00, 0x53, 0x00, 0x6F, 0x00,
    0x75, 0x00, 0x72, 0x00, 0x63, 0x00, 0x65, 0x00, 0x3D, 0x00, 0x5C, 0x00, 0x5C, 0x00, 0x73, 0x00,
    0x72, 0x00, 0x76, 0x00, 0x5C, 0x00, 0x50, 0x00, 0x65, 0x00, 0x6C, 0x00, 0x6D, 0x00, 0x6F, 0x00,
    0x72, 0x00, 0x61, 0x00, 0x5C, 0x00, 0x50, 0x00, 0x65, 0x00, 0x6C, 0x00, 0x6D, 0x00, 0x6F, 0x00,
    0x72, 0x00, 0x61, 0x00, 0x2E, 0x00, 0x6D, 0x00, 0x64, 0x00, 0x62, 0x00, 0x3B, 0x00, 0x50, 0x00,
    0x65, 0x00, 0x72, 0x00, 0x73, 0x00, 0x69, 0x00, 0x73, 0x00, 0x74, 0x00, 0x20, 0x00, 0x53, 0x00,
    0x65, 0x00, 0x63, 0x00, 0x75, 0x00, 0x72, 0x00, 0x69, 0x00, 0x74, 0x00, 0x79, 0x00, 0x20, 0x00,
    0x49, 0x00, 0x6E, 0x00, 0x66, 0x00, 0x6F, 0x00, 0x3D, 0x00, 0x46, 0x00, 0x61, 0x00, 0x6C, 0x00,
    0x73, 0x00, 0x65, 0x00, 0x0D, 0x00, 0x0A, 0x00,};
// The third line of kWindowsFile without its CRLF. The tests compare the writer and the reader
// with this pair, so a change here needs the same change in the bytes. Each doubled backslash is
// one character, 5C 00 in the file.
const char16_t kWindowsInitString[] =
    u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\\\\srv\\Pelmora\\Pelmora.mdb;Persist Security Info=False";

// Lends the string's own NUL-terminated UTF-16 data. The pointer lives only as long as the
// QString, unchanged: a temporary lasts to the end of the call it is passed in, so the result must
// not be stored.
const char16_t* w(const QString& s)
{
    return reinterpret_cast<const char16_t*>(s.utf16());
}

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes also proves
// that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros need a function returning void, and they leave only this helper: the calling
// test runs on after a failure. The file is closed on return, so the library sees all the bytes.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each test gets its own object and so its own folder, removed with it; no file carries over from
// one test to the next.
class DataLinkFile : public ::testing::Test {
protected:
    // Builds a path only. The file does not exist until a test or the library creates it.
    QString file(const char* name = "Pelmora.udl") const { return dir.filePath(QString::fromLatin1(name)); }
    // Loads into a buffer of n characters prefilled with 'x'.
    int32_t load(const QString& path, std::vector<char16_t>& buffer, int32_t n)
    {
        // At least one element, so data() points at real storage even for an n of zero or less,
        // while n itself is passed on unchanged. The prefill tells a NUL written by the library
        // from memory that was zero already.
        buffer.assign(size_t(std::max(n, 1)), u'x');
        return LoadStringFromStorage(w(path), buffer.data(), n);
    }
    QTemporaryDir dir;
};

TEST_F(DataLinkFile, WritesThePublishedFormatByteForByte)
{
    const QString path = file();
    ASSERT_EQ(WriteStringToStorage(w(path), kWindowsInitString, OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
    // The size must be given: the fourth byte is already zero, and a QByteArray built from the
    // pointer alone would end after FF FE 5B.
    EXPECT_EQ(readAll(path), QByteArray(reinterpret_cast<const char*>(kWindowsFile), sizeof kWindowsFile));
}

TEST_F(DataLinkFile, ReadsTheWindowsFile)
{
    const QString path = file();
    writeAll(path, QByteArray(reinterpret_cast<const char*>(kWindowsFile), sizeof kWindowsFile));
    std::vector<char16_t> buffer;
    // 4096 is far more than the string needs, so success here means the whole string with a long
    // tail left to be filled.
    ASSERT_EQ(load(path, buffer, 4096), OSTREL_S_OK);
    EXPECT_EQ(QString::fromUtf16(buffer.data()), QString::fromUtf16(kWindowsInitString));
    // The rest of the buffer is NUL, not what the caller left in it.
    for (size_t i = std::char_traits<char16_t>::length(kWindowsInitString); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], u'\0') << i;
}

TEST_F(DataLinkFile, RoundTripKeepsEveryCharacter)
{
    const QString path = file();
    // The last character lies outside the 16-bit range: U+1D11E is stored as the pair D834 DD1E,
    // and both halves must come back in order. The other two are single units above ASCII.
    const QString init = QStringLiteral("Provider=SQLOLEDB.1;Data Source=/var/run/postgresql;Initial Catalog=Æble ø 𝄞");
    ASSERT_EQ(WriteStringToStorage(w(path), w(init), OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
    std::vector<char16_t> buffer;
    ASSERT_EQ(load(path, buffer, 4096), OSTREL_S_OK);
    EXPECT_EQ(QString::fromUtf16(buffer.data()), init);
}

TEST_F(DataLinkFile, LongStringIsCutToBufferCharsMinusOne)
{
    const QString path = file();
    const QString init = QStringLiteral("Provider=SQLOLEDB.1;Data Source=abcdefghij");
    ASSERT_EQ(WriteStringToStorage(w(path), w(init), OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
    // The string has 42 characters. A size of 1 leaves room for the NUL alone, 2 gives "P", 10
    // gives "Provider=", 42 loses the final "j", and 43 is the first size that holds it all.
    // Cutting is not an error: each size must return success.
    for (int32_t n : {1, 2, 10, int32_t(init.size()), int32_t(init.size()) + 1}) {
        std::vector<char16_t> buffer;
        ASSERT_EQ(load(path, buffer, n), OSTREL_S_OK) << n;
        EXPECT_EQ(buffer[size_t(n) - 1], u'\0') << n;
        EXPECT_EQ(QString::fromUtf16(buffer.data()), init.left(n - 1)) << n;
    }
}

TEST_F(DataLinkFile, FailuresLeaveTheBufferAsPrepared)
{
    const QString good = file();
    ASSERT_EQ(WriteStringToStorage(w(good), u"Provider=SQLOLEDB.1", OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
    const QString notALink = file("notalink.udl");
    // Plain text with no "[oledb]" line, so the file opens and reads well but is refused for its
    // content.
    writeAll(notALink, "Provider=SQLOLEDB.1\r\n");
    const QString fifo = file("fifo.udl");
    // No process ever writes to this FIFO, so a plain blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Links are not followed, whatever they point at: another user may have made them.
    const QString outsideLink = file("outside.udl");
    // The target is a good data-link file, so only the link itself can be the reason for the
    // refusal.
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(outsideLink).constData()), 0);
    const QString zero = file("zero.udl");
    // Reading this device never reaches an end; a reader that followed the link and read to the
    // end would not return.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString dangling = file("dangling.udl");
    // The target is missing but the link is there, so the answer expected below is access denied,
    // not file not found.
    ASSERT_EQ(::symlink(QFile::encodeName(file("none.udl")).constData(), QFile::encodeName(dangling).constData()), 0);
    const QString loneSurrogate = file("surrogate.udl");
    // D800 is the first half of a pair, and the ';' after it is no second half. The whole file
    // must be refused rather than loaded with a replacement character.
    writeAll(loneSurrogate, encodeDataLink(QStringLiteral("Data Source=a") + QChar(0xD800) + QStringLiteral(";Pwd=x")));
    struct Case {
        QString path;
        int32_t chars;
        int32_t expected;
    };
    // Sizes of 16 match the array used in the loop, so a larger one here would let a successful
    // load run past its end. The last two rows use the good file, leaving the size as the only
    // cause of failure.
    const Case cases[] = {
        {file("missing.udl"), 16, OSTREL_STG_E_FILENOTFOUND},
        {notALink, 16, OSTREL_E_FAIL},
        {dir.path(), 16, OSTREL_STG_E_ACCESSDENIED},
        {fifo, 16, OSTREL_STG_E_ACCESSDENIED}, // a named pipe: refused at once, never waited on
        {outsideLink, 16, OSTREL_STG_E_ACCESSDENIED},
        {dangling, 16, OSTREL_STG_E_ACCESSDENIED},
        {zero, 16, OSTREL_STG_E_ACCESSDENIED},
        {loneSurrogate, 16, OSTREL_E_FAIL},
        {good, 0, OSTREL_E_INVALIDARG},
        {good, -5, OSTREL_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        std::array<char16_t, 16> buffer;
        buffer.fill(u'x');
        EXPECT_EQ(LoadStringFromStorage(w(c.path), buffer.data(), c.chars), c.expected) << c.path.toStdString();
        for (char16_t ch : buffer)
            ASSERT_EQ(ch, u'x') << c.path.toStdString();
    }
    // Null pointers are tried one at a time with the other arguments valid, so each check is
    // proved by itself.
    std::array<char16_t, 4> buffer{};
    EXPECT_EQ(LoadStringFromStorage(nullptr, buffer.data(), 4), OSTREL_E_POINTER);
    EXPECT_EQ(LoadStringFromStorage(w(good), nullptr, 4), OSTREL_E_POINTER);
}

TEST_F(DataLinkFile, Dispositions)
{
    const QString path = file();
    // Creating anew refuses an existing file and leaves it as it was.
    ASSERT_EQ(WriteStringToStorage(w(path), u"first", OSTREL_CREATE_NEW), OSTREL_S_OK);
    // Kept as bytes, because the refused write must leave the file identical, not merely readable.
    const QByteArray first = readAll(path);
    EXPECT_EQ(WriteStringToStorage(w(path), u"second", OSTREL_CREATE_NEW), OSTREL_STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(readAll(path), first);
    // Create-always replaces it as a whole.
    ASSERT_EQ(WriteStringToStorage(w(path), u"2nd", OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
    EXPECT_EQ(readAll(path), encodeDataLink(QStringLiteral("2nd")));
    ASSERT_EQ(WriteStringToStorage(w(path), u"3", OSTREL_TRUNCATE_EXISTING), OSTREL_S_OK);
    EXPECT_EQ(readAll(path), encodeDataLink(QStringLiteral("3")));
    // The existing-file dispositions refuse a missing file and create nothing.
    const QString missing = file("missing.udl");
    // Both dispositions that need an existing file are tried before anything creates this name;
    // the check after them would mean nothing if it existed.
    EXPECT_EQ(WriteStringToStorage(w(missing), u"x", OSTREL_OPEN_EXISTING), OSTREL_STG_E_FILENOTFOUND);
    EXPECT_EQ(WriteStringToStorage(w(missing), u"x", OSTREL_TRUNCATE_EXISTING), OSTREL_STG_E_FILENOTFOUND);
    EXPECT_FALSE(QFile::exists(missing));
    // The accepted values run from 1 to 5, so 0 and 6 are the nearest ones outside. The name is
    // still missing, which shows that a refused value creates no file either.
    EXPECT_EQ(WriteStringToStorage(w(missing), u"x", 0), OSTREL_E_INVALIDARG);
    EXPECT_EQ(WriteStringToStorage(w(missing), u"x", 6), OSTREL_E_INVALIDARG);
    EXPECT_FALSE(QFile::exists(missing));
    // Written as it is, this string would put a second "[oledb]" line into the file. It must be
    // refused before the old content, "3", is touched.
    EXPECT_EQ(WriteStringToStorage(w(path), u"Provider=SQLOLEDB.1\r\n[oledb]", OSTREL_CREATE_ALWAYS), OSTREL_E_INVALIDARG);
    EXPECT_EQ(readAll(path), encodeDataLink(QStringLiteral("3")));
    EXPECT_EQ(WriteStringToStorage(nullptr, u"x", OSTREL_CREATE_ALWAYS), OSTREL_E_POINTER);
    EXPECT_EQ(WriteStringToStorage(w(missing), nullptr, OSTREL_CREATE_ALWAYS), OSTREL_E_POINTER);
}

TEST_F(DataLinkFile, WriteThatCannotSucceedFails)
{
    // A folder whose parent is a regular file: even root cannot create it.
    const QString blocker = file("blocker");
    writeAll(blocker, "x");
    const QString path = blocker + QLatin1String("/Pelmora.udl");
    // Only failure is required here, not a certain code.
    EXPECT_NE(WriteStringToStorage(w(path), u"Provider=SQLOLEDB.1", OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
    EXPECT_NE(WriteStringToStorage(w(dir.path()), u"Provider=SQLOLEDB.1", OSTREL_CREATE_ALWAYS), OSTREL_S_OK);
}

// The shared folder's link may be planted by another user: whatever stands under its name is
// left as it is, nothing outside the folder is written, and the warning names the file.
struct PlantedLink {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; they get the path
    // to create and the folder outside as arguments.
    void (*plant)(const QString& link, const QString& outside);
};

// Arguments stand in the order of symlink(): what the link points at, then where it is made. The
// target need not exist, which the dangling case relies on.
void symlinkTo(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

const PlantedLink kPlantedLinks[] = {
    {"LinkToAnOutsideFile", [](const QString& link, const QString& outside) { symlinkTo(outside + "/mine.txt", link); }},
    {"DanglingLink", [](const QString& link, const QString& outside) { symlinkTo(outside + "/new.txt", link); }},
    {"Fifo", [](const QString& link, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(link).constData(), 0666), 0); }},
    // Not a link to a device of the machine: a write through it, should one slip back in, would
    // replace that device for every program (the tests may run as root).
    {"LinkToAnOutsideFifo", [](const QString& link, const QString& outside) {
         // The FIFO is made before the link, so this case tests a link to something present.
         ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/fifo").constData(), 0666), 0);
         symlinkTo(outside + "/fifo", link);
     }},
};

// One folder holds the planted name, the other everything that must stay untouched. Both are new
// for each case.
class PlantedDataLink : public ::testing::TestWithParam<PlantedLink> {
protected:
    QTemporaryDir shared, outside;
};

// At namespace scope because a Qt message handler is a plain function: its lambda can capture
// nothing and reaches only static storage. The cases share it, so each one clears it first.
QStringList warnings;

TEST_P(PlantedDataLink, IsNeitherReadNorWrittenThrough)
{
    const QString link = shared.filePath(QStringLiteral("Pelmora.udl"));
    const QString mine = outside.filePath(QStringLiteral("mine.txt"));
    // A well-formed data-link file, so a read that followed the link would succeed and show up as
    // a wrong result code.
    writeAll(mine, encodeDataLink(QStringLiteral("Provider=SQLOLEDB.1;Data Source=mine")));
    const QByteArray before = readAll(mine);
    GetParam().plant(link, outside.path());

    warnings.clear();
    // Catches the library's messages until the old handler is put back. The checks in between are
    // EXPECT, which do not leave the test, so the restore is reached even when one fails.
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
    for (uint32_t disposition : {OSTREL_CREATE_ALWAYS, OSTREL_OPEN_ALWAYS, OSTREL_OPEN_EXISTING, OSTREL_TRUNCATE_EXISTING})
        EXPECT_EQ(WriteStringToStorage(w(link), u"Provider=SQLOLEDB.1;Data Source=planted", disposition),
                  OSTREL_STG_E_ACCESSDENIED)
            << disposition;
    // Creating anew asks only whether the name is taken. A planted entry takes it even when it is
    // a dangling link, so the answer is "already exists" rather than access denied.
    EXPECT_EQ(WriteStringToStorage(w(link), u"Provider=SQLOLEDB.1", OSTREL_CREATE_NEW), OSTREL_STG_E_FILEALREADYEXISTS);
    std::array<char16_t, 64> buffer{};
    EXPECT_EQ(LoadStringFromStorage(w(link), buffer.data(), int32_t(buffer.size())), OSTREL_STG_E_ACCESSDENIED);
    qInstallMessageHandler(previous);

    EXPECT_EQ(readAll(mine), before);
    // This is the dangling link's target; a write through that link would have created it.
    EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("new.txt"))));
    for (const QString& name : QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        EXPECT_TRUE(name == QStringLiteral("mine.txt") || name == QStringLiteral("fifo")) << name.toStdString();
    // isFile() is false for a FIFO and for a missing name, so the check holds in all four cases
    // and fails only if a regular file took the FIFO's place.
    EXPECT_FALSE(QFileInfo(outside.filePath(QStringLiteral("fifo"))).isFile()); // still the FIFO, if made
    // Hidden and system entries are listed too, so a temporary file left beside the target by a
    // refused write would be found.
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Pelmora.udl")});
    // Needed before the loop, which would pass with no warnings at all.
    ASSERT_FALSE(warnings.isEmpty());
    for (const QString& m : warnings)
        EXPECT_TRUE(m.contains(link)) << m.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedDataLink, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// Files written by other tools in other encodings are still read.
struct EncodingCase {
    const char* name;
    QByteArray bytes;
    // A null QString compares equal to an empty one, so the case without a string line expects
    // success with empty text.
    QString expected;
};

class DataLinkEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DataLinkEncoding, Decodes)
{
    // The start value shows that the decoder really sets the result: a success that left it alone
    // would fail the comparison, also where empty text is expected.
    QString init = QStringLiteral("unset");
    ASSERT_TRUE(decodeDataLink(GetParam().bytes, &init));
    EXPECT_EQ(init, GetParam().expected);
}

// Puts the high byte first, behind the mark FE FF: "Æ" (U+00C6) becomes 00 C6, where the
// little-endian form is C6 00. It works on 16-bit units, so pairs keep their order.
QByteArray utf16be(const QString& s)
{
    QByteArray b("\xFE\xFF", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

// mid(2) cuts off the two mark bytes, so that file starts 5B 00 and must be recognised without
// them. In the code-page case C6 is followed by CR, which is not valid UTF-8, so the byte must be
// read as a single "Æ"; C3 86 is the same letter in UTF-8. The upper-case section name must also
// be accepted. In these literals a hex escape takes in any hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Files, DataLinkEncoding,
    ::testing::Values(
        EncodingCase{"Utf16LeWithMark", encodeDataLink(QStringLiteral("Data Source=Æ")), QStringLiteral("Data Source=Æ")},
        EncodingCase{"Utf16BeWithMark", utf16be(QStringLiteral("[oledb]\r\n; c\r\nData Source=Æ\r\n")),
                     QStringLiteral("Data Source=Æ")},
        EncodingCase{"Utf16LeWithoutMark", encodeDataLink(QStringLiteral("Data Source=Æ")).mid(2),
                     QStringLiteral("Data Source=Æ")},
        EncodingCase{"Utf8WithMark", QByteArray("\xEF\xBB\xBF[oledb]\r\n; c\r\nData Source=\xC3\x86\r\n"),
                     QStringLiteral("Data Source=Æ")},
        EncodingCase{"Utf8NoMarkLfOnly", QByteArray("[oledb]\n; c\nData Source=\xC3\x86\n"), QStringLiteral("Data Source=Æ")},
        EncodingCase{"AnsiCodePage", QByteArray("[OLEDB]\r\n; c\r\nData Source=\xC6\r\n"), QStringLiteral("Data Source=Æ")},
        EncodingCase{"NoStringLine", QByteArray("[oledb]\r\n; c\r\n"), QString()},
        EncodingCase{"NoFinalNewline", QByteArray("[oledb]\r\n; c\r\nProvider=SQLOLEDB.1"), QStringLiteral("Provider=SQLOLEDB.1")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataLinkDecode, NoSectionLineIsNotADataLink)
{
    QString init = QStringLiteral("unset");
    EXPECT_FALSE(decodeDataLink(QByteArray("Provider=SQLOLEDB.1\r\n"), &init));
    EXPECT_FALSE(decodeDataLink(QByteArray(), &init));
    // A surrogate outside a pair, high or low, is damage.
    EXPECT_FALSE(decodeDataLink(encodeDataLink(QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")), &init));
    // The same first half, D83D, is refused here with no partner and accepted below, where U+1F600
    // is stored as D83D DE00.
    EXPECT_FALSE(decodeDataLink(encodeDataLink(QStringLiteral("a") + QChar(0xD83D)), &init));
    EXPECT_TRUE(decodeDataLink(encodeDataLink(QStringLiteral("Data Source=\U0001F600")), &init));
    EXPECT_EQ(init, QStringLiteral("Data Source=\U0001F600"));
    // The success above changed the value, so it is set again to show that a failed decode leaves
    // it alone. A single byte cannot even hold one UTF-16 unit.
    init = QStringLiteral("unset");
    EXPECT_FALSE(decodeDataLink(QByteArray("x"), &init));
    EXPECT_EQ(init, QStringLiteral("unset"));
}

// The server list.
struct Collected {
    // Static, so that its address fits the plain function pointer in OstrelServers; the collecting
    // object comes back through context. The name is copied at once, so the pointer is not needed
    // after the call.
    static void add(void* context, const char16_t* name)
    {
        static_cast<Collected*>(context)->names << QString::fromUtf16(name);
    }
    QStringList names;
};

TEST(GetServers, NoCollectionIsAPointerError)
{
    EXPECT_EQ(GetServers(nullptr), OSTREL_E_POINTER);
    Collected c;
    const OstrelServers noAdd{&c, nullptr};
    EXPECT_EQ(GetServers(&noAdd), OSTREL_E_POINTER);
}

TEST(GetServers, MachineListReturnsSuccess)
{
    Collected c;
    const OstrelServers servers{&c, &Collected::add};
    EXPECT_EQ(GetServers(&servers), OSTREL_S_OK);
    // What this machine lists cannot be known beforehand, so only uniqueness is checked:
    // removeDuplicates() returns how many entries it had to remove.
    EXPECT_EQ(c.names.removeDuplicates(), 0);
}

TEST(GetServers, ReadsTheMachineSettingAndTheServiceFile)
{
    // Keeps the machine's own libpq settings out for this test; a server named there would come
    // between the two sources and shift the first three names.
    const testsupport::ScopedEnv host("PGHOST", QString()), address("PGHOSTADDR", QString()), port("PGPORT", QString());
    QTemporaryDir dir;
    const QString machine = dir.filePath(QStringLiteral("machine.ini"));
    // The "sz:" in front of the value is not part of the first name: the list expected below
    // starts with "main.office.lan".
    writeAll(machine, "[SOFTWARE\\Travin Software\\Pelmora]\nServers=sz:main.office.lan;spare.office.lan\n");
    const QString services = dir.filePath(QStringLiteral("services.conf"));
    writeAll(services, "[pelmora]\nhost=db.office.lan\nport=5433\n");
    qputenv("PELMORA_MACHINE_SETTINGS", machine.toLocal8Bit());
    qputenv("PGSERVICEFILE", services.toLocal8Bit());
    // This folder holds no pg_service.conf, so the system-wide service file of the machine adds
    // nothing.
    qputenv("PGSYSCONFDIR", dir.path().toLocal8Bit());
    Collected c;
    const OstrelServers servers{&c, &Collected::add};
    EXPECT_EQ(GetServers(&servers), OSTREL_S_OK);
    // Cleared before the ASSERT below, which leaves the test on failure and would hand these paths
    // to later tests.
    qunsetenv("PELMORA_MACHINE_SETTINGS");
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGSYSCONFDIR");
    // A local server's socket, when this machine runs one, comes after these.
    ASSERT_GE(c.names.size(), 3);
    EXPECT_EQ(c.names.mid(0, 3), QStringList({QStringLiteral("main.office.lan"), QStringLiteral("spare.office.lan"),
                                              QStringLiteral("db.office.lan:5433")}));
}

// The server that libpq's environment names comes after the machine setting's and before the
// service files' (PGHOSTADDR only when PGHOST is not set).
TEST(GetServers, OffersTheServerOfLibpqsEnvironment)
{
    QTemporaryDir dir;
    const QString machine = dir.filePath(QStringLiteral("machine.ini"));
    writeAll(machine, "[SOFTWARE\\Travin Software\\Pelmora]\nServers=main.office.lan\n");
    const QString services = dir.filePath(QStringLiteral("services.conf"));
    writeAll(services, "[pelmora]\nhost=db.office.lan\n");
    const testsupport::ScopedEnv settings("PELMORA_MACHINE_SETTINGS", machine), file("PGSERVICEFILE", services),
        sysconf("PGSYSCONFDIR", dir.path());
    struct Case {
        const char* host;
        const char* address;
        const char* port;
        QStringList named;
    };
    // An empty variable counts as not set: the address is used only where the host is "". Lists
    // are paired by position, so "/run/pg,spare.office.lan" with "5433,5434" gives two servers.
    // Port 5432 is left out of the name, and a port alone names no server.
    for (const Case& c : {Case{"pg.office.lan", "", "5439", {QStringLiteral("pg.office.lan:5439")}},
                          Case{"pg.office.lan", "10.0.0.9", "", {QStringLiteral("pg.office.lan")}},
                          Case{"", "10.0.0.9", "5432", {QStringLiteral("10.0.0.9")}},
                          Case{"/run/pg,spare.office.lan", "", "5433,5434",
                               {QStringLiteral("/run/pg:5433"), QStringLiteral("spare.office.lan:5434")}},
                          Case{"", "", "5439", {}}}) {
        SCOPED_TRACE(c.host);
        // Declared inside the loop, so each case has its own values and none reach the next.
        const testsupport::ScopedEnv host("PGHOST", QString::fromLatin1(c.host)),
            address("PGHOSTADDR", QString::fromLatin1(c.address)), port("PGPORT", QString::fromLatin1(c.port));
        Collected got;
        const OstrelServers servers{&got, &Collected::add};
        EXPECT_EQ(GetServers(&servers), OSTREL_S_OK);
        // The service's host has no port of its own and is expected bare even when PGPORT is 5439:
        // that variable belongs only to the server of the environment.
        const QStringList expected = QStringList{QStringLiteral("main.office.lan")} + c.named +
                                     QStringList{QStringLiteral("db.office.lan")};
        // A local socket may add names at the end, so only the leading part is compared, and its
        // length is checked first.
        ASSERT_GE(got.names.size(), expected.size());
        EXPECT_EQ(got.names.mid(0, expected.size()), expected);
    }
}

TEST(ServerSources, NoSourcesGiveAnEmptyList)
{
    QTemporaryDir empty;
    Ostrel::ServerSources s;
    s.serviceFiles << empty.filePath(QStringLiteral("missing.conf"));
    // One folder without a socket and one that does not exist; either must simply add nothing.
    s.socketFolders << empty.path() << empty.filePath(QStringLiteral("missing"));
    EXPECT_TRUE(Ostrel::listServers(s).isEmpty());
}

TEST(ServerSources, MachineSettingThenServicesThenLocalSocket)
{
    QTemporaryDir dir;
    const QString services = dir.filePath(QStringLiteral("pg_service.conf"));
    // "pelmora" and the second host of "spare" repeat a server of the machine setting, so they add
    // nothing; spaces around the comma and "=" are dropped. "local" has no host and is skipped.
    // The IPv6 address gets brackets, since "::1:6000" would not show where the port starts.
    writeAll(services, "# services of the office\n"
                       "[pelmora]\nhost=db.office.lan\nport=5432\ndbname=pelmora\n\n"
                       "[spare]\nhost = spare.office.lan , db.office.lan\nport=5433,5432\n"
                       "[local]\ndbname=pelmora\n"
                       "[v6]\nhostaddr=::1\nport=6000\n");
    const QString sockets = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(sockets));
    // Ordinary empty files stand in for the sockets, so the listing must go by their names. The
    // ".lock" file must not count as a server.
    writeAll(sockets + QLatin1String("/.s.PGSQL.5432"), "");
    writeAll(sockets + QLatin1String("/.s.PGSQL.5432.lock"), "");
    writeAll(sockets + QLatin1String("/.s.PGSQL.5434"), "");

    Ostrel::ServerSources s;
    // The space before the second name and the empty entries at the end are dropped.
    // "DB.office.lan" equals the service's "db.office.lan" apart from case; the first spelling met
    // is the one kept.
    s.machineServers << QStringLiteral("main.office.lan; DB.office.lan;;");
    s.serviceFiles << services << dir.filePath(QStringLiteral("missing.conf"));
    // The same folder spelled two ways; its sockets must be listed once.
    s.socketFolders << sockets << sockets + QLatin1String("/.");
    EXPECT_EQ(Ostrel::listServers(s),
              QStringList({QStringLiteral("main.office.lan"), QStringLiteral("DB.office.lan"),
                           QStringLiteral("spare.office.lan:5433"), QStringLiteral("[::1]:6000"), sockets,
                           sockets + QLatin1String(":5434")}));
}

} // namespace
