#include "platform/win32/versioninfo.h"

#include "platform/com/comerror.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace win32;

namespace {

QString platformComLibrary()
{
    // The real library file, found from one of its functions.
    return moduleFileName(reinterpret_cast<const void*>(&com::vbErrorText));
}

FileVersion expectedVersion()
{
    const QStringList parts = QString::fromLatin1(PELMORA_EXPECTED_VERSION).split('.');
    return {parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()};
}

TEST(VersionInfo, ReadsTheVersionOfABuiltLibraryWithoutLoadingIt)
{
    const QString lib = platformComLibrary();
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

class DamagedFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray library()
    {
        QFile f(platformComLibrary());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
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
    EXPECT_FALSE(readBytes("not an ELF file at all"));
    EXPECT_FALSE(readBytes(""));
    const QByteArray lib = library();
    EXPECT_FALSE(readBytes(lib.left(64)));           // header only
    EXPECT_FALSE(readBytes(lib.left(lib.size() / 2))); // section headers cut off
    QByteArray badOffset = lib;
    for (int i = 0; i < 8; ++i)
        badOffset[0x28 + i] = static_cast<char>(0xFF); // section headers far beyond the end
    EXPECT_FALSE(readBytes(badOffset));
    QByteArray badCount = lib;
    badCount[0x3E] = static_cast<char>(0xFE); // string-table index beyond the sections
    badCount[0x3F] = static_cast<char>(0xFF);
    EXPECT_FALSE(readBytes(badCount));
    QByteArray noMarker = lib;
    const qsizetype at = noMarker.indexOf("PELMORA-VERSION:");
    ASSERT_GE(at, 0);
    noMarker[at] = 'X';
    EXPECT_FALSE(readBytes(noMarker));
}

} // namespace
