/*
 * Checks that a library's version can be read from its file on disk, without loading it. The first
 * tests read libraries from the build and compare them with the version given to the compiler.
 * makeElf then builds tiny ELF files byte by byte, for formats the build machine does not produce,
 * and DamagedFiles feeds in broken copies of a real library as well as things that are not regular
 * files. In each refusal the reader must return an empty optional.
 */
#include "platform/win32/versioninfo.h"

#include "platform/com/comerror.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace win32;

namespace {

QString platformComLibrary()
{
    // The real library file, found from one of its functions.
    return moduleFileName(reinterpret_cast<const void*>(&com::vbErrorText));
}

// value() gives an empty string for a part that is not there, and toInt makes that 0, so "4.1"
// would become 4, 1, 0.
FileVersion expectedVersion()
{
    const QStringList parts = QString::fromLatin1(PELMORA_EXPECTED_VERSION).split('.');
    return {parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()};
}

TEST(VersionInfo, ReadsTheVersionOfABuiltLibraryWithoutLoadingIt)
{
    const QString lib = platformComLibrary();
    // Makes sure the address led to the shared library and not, say, to the test program itself.
    ASSERT_TRUE(lib.endsWith("libPlatformCom.so")) << lib.toStdString();
    const auto v = readFileVersion(lib);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, expectedVersion());
}

TEST(VersionInfo, ReadsTheLibraryInTheBinFolderByPath)
{
    const QString bin = QFileInfo(platformComLibrary()).absolutePath();
    const auto v = readFileVersion(bin + "/libPlatformWin32.so");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, expectedVersion());
}

// A minimal ELF file with three sections (none, the section-name table, the version), in either
// class and byte order, to check the reader beyond the build machine's own format.
struct ElfShape {
    const char* name;
    bool is64;
    bool bigEndian;
    bool extendedNumbering; // section count and name-table index kept in section 0
};

// The layout is header, section names, version text, then three section headers. For a 64-bit file
// and "PELMORA-VERSION:4.1.550" the names start at 64, the text at 64 + 28 = 92 and the headers at
// 92 + 24 = 116, which makes 308 bytes in all.
QByteArray makeElf(const ElfShape& shape, const QByteArray& versionText)
{
    const int word = shape.is64 ? 8 : 4;
    const int ehsize = shape.is64 ? 64 : 52;
    const int shentsize = shape.is64 ? 64 : 40;
    // The length is given because the table holds NUL bytes. Names are referred to by offset:
    // ".shstrtab" starts at 1 and ".pelmora.version" at 11, the numbers passed to section() below.
    QByteArray names("\0.shstrtab\0.pelmora.version\0", 28);
    QByteArray version = versionText + '\0';
    const quint64 namesAt = static_cast<quint64>(ehsize);
    const quint64 versionAt = namesAt + static_cast<quint64>(names.size());
    const quint64 shoff = versionAt + static_cast<quint64>(version.size());
    QByteArray out(static_cast<qsizetype>(shoff + 3 * static_cast<quint64>(shentsize)), '\0');
    // Writes `value` in the file's byte order: 3 in two bytes is 00 03 in a big-endian file and 03
    // 00 in a little-endian one.
    auto put = [&](quint64 at, quint64 value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = shape.bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out[static_cast<qsizetype>(at) + i] = static_cast<char>((value >> shift) & 0xFF);
        }
    };
    out[0] = 0x7F;
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = shape.is64 ? 2 : 1;
    out[5] = shape.bigEndian ? 2 : 1;
    out[6] = 1;
    put(shape.is64 ? 0x28 : 0x20, shoff, word);
    // Three two-byte fields in a row: the size of a section header, the number of sections and the
    // index of the name table.
    const quint64 rest = shape.is64 ? 0x3A : 0x2E;
    put(rest, static_cast<quint64>(shentsize), 2);
    // With extended numbering, a count of 0 and an index of 0xFFFF tell the reader to take the
    // real values from section 0: the count from its size field, the index from its link field.
    put(rest + 2, shape.extendedNumbering ? 0 : 3, 2);
    put(rest + 4, shape.extendedNumbering ? 0xFFFF : 1, 2);
    // Name, type and link take 4 bytes in both classes; offset and size are as wide as a word,
    // which moves the later fields.
    auto section = [&](int index, quint64 name, quint64 type, quint64 offset, quint64 size, quint64 link) {
        const quint64 at = shoff + static_cast<quint64>(index * shentsize);
        put(at, name, 4);
        put(at + 4, type, 4);
        put(at + (shape.is64 ? 0x18 : 0x10), offset, word);
        put(at + (shape.is64 ? 0x20 : 0x14), size, word);
        put(at + (shape.is64 ? 0x28 : 0x18), link, 4);
    };
    if (shape.extendedNumbering)
        section(0, 0, 0, 0, 3, 1);
    section(1, 1, 3, namesAt, static_cast<quint64>(names.size()), 0);
    section(2, 11, 1, versionAt, static_cast<quint64>(version.size()), 0);
    // Each replacement has the length of the bytes it covers, so the offsets worked out above stay
    // valid.
    out.replace(static_cast<qsizetype>(namesAt), names.size(), names);
    out.replace(static_cast<qsizetype>(versionAt), version.size(), version);
    return out;
}

class ElfShapes : public ::testing::TestWithParam<ElfShape> {};

TEST_P(ElfShapes, ReadTheVersionSection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shape.so");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(makeElf(GetParam(), "PELMORA-VERSION:4.1.550"));
    f.close();
    const auto v = readFileVersion(path);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (FileVersion{4, 1, 550}));

    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One part that is not a number voids the whole version; the reader does not return the parts
    // that are good.
    g.write(makeElf(GetParam(), "PELMORA-VERSION:4.x.550"));
    g.close();
    EXPECT_FALSE(readFileVersion(path).has_value());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ElfShapes,
                         ::testing::Values(ElfShape{"Elf64Little", true, false, false},
                                           ElfShape{"Elf64Big", true, true, false},
                                           ElfShape{"Elf32Little", false, false, false},
                                           ElfShape{"Elf32Big", false, true, false},
                                           ElfShape{"Elf64ExtendedNumbering", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class DamagedFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray library()
    {
        QFile f(platformComLibrary());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Each call reuses the same file, and Truncate keeps the tail of a longer earlier one from
    // staying behind.
    std::optional<FileVersion> readBytes(const QByteArray& bytes)
    {
        const QString path = dir.filePath("file.so");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return readFileVersion(path);
    }
};

TEST_F(DamagedFiles, GiveNothingAndNeverCrash)
{
    EXPECT_FALSE(readFileVersion(dir.filePath("missing.so")));
    // Not regular files: nothing, at once (a FIFO would wait for a writer for good).
    const QString fifo = dir.filePath("fifo.so");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ::alarm(60);
    // If the reader did wait on the FIFO, the alarm set above would end the process after 60
    // seconds instead of leaving the run hanging.
    EXPECT_FALSE(readFileVersion(fifo));
    EXPECT_FALSE(readFileVersion(dir.path()));
    EXPECT_FALSE(readFileVersion(QStringLiteral("/dev/zero")));
    ::alarm(0);
    EXPECT_FALSE(readBytes("not an ELF file at all"));
    EXPECT_FALSE(readBytes(""));
    const QByteArray lib = library();
    EXPECT_FALSE(readBytes(lib.left(64)));           // header only
    EXPECT_FALSE(readBytes(lib.left(lib.size() / 2))); // section headers cut off
    // Eight FF bytes make the largest 64-bit offset, so adding the size of the header table to it
    // wraps around to a small number.
    QByteArray badOffset = lib;
    for (int i = 0; i < 8; ++i)
        badOffset[0x28 + i] = static_cast<char>(0xFF); // section headers far beyond the end
    EXPECT_FALSE(readBytes(badOffset));
    QByteArray badCount = lib;
    // Low byte first, this gives 0xFFFE, one below the 0xFFFF that would switch to extended
    // numbering.
    badCount[0x3E] = static_cast<char>(0xFE); // string-table index beyond the sections
    badCount[0x3F] = static_cast<char>(0xFF);
    EXPECT_FALSE(readBytes(badCount));
    QByteArray noMarker = lib;
    const qsizetype at = noMarker.indexOf("PELMORA-VERSION:");
    ASSERT_GE(at, 0);
    // One letter changes and the ELF structure stays whole, so the refusal must come from the
    // check of the text.
    noMarker[at] = 'X';
    EXPECT_FALSE(readBytes(noMarker));
}

} // namespace
