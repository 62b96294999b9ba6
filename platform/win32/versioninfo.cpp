/*
 * Finds the version text of an ELF file by walking its section headers by hand, and maps a code
 * address back to the file it was loaded from. readFileVersion opens the file, checks the ELF
 * identification bytes and then sets the reader's byte order, which the integer reads after it
 * depend on. Section names are looked up in the string table section, and the first section with
 * the wanted name decides the result. A failed check gives nullopt or skips one section; nothing
 * is thrown here.
 */
#include "platform/win32/versioninfo.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

constexpr char kSectionName[] = ".pelmora.version";
constexpr char kMarker[] = "PELMORA-VERSION:";
constexpr quint64 kMaxSectionSize = 4096; // the text is a few dozen bytes

// Reads little- or big-endian integers at file offsets, every read bounds-checked.
class ElfReader {
public:
    explicit ElfReader(QFile& f) : m_file(f), m_size(static_cast<quint64>(f.size())) {}
    bool bigEndian = false;

    bool bytes(quint64 offset, void* out, quint64 n)
    {
        // Subtracting only after offset is known to be within the file keeps the test from
        // wrapping, as offset + n could for a huge offset.
        if (offset > m_size || n > m_size - offset || !m_file.seek(static_cast<qint64>(offset)))
            return false;
        return m_file.read(static_cast<char*>(out), static_cast<qint64>(n)) == static_cast<qint64>(n);
    }
    bool uint(quint64 offset, int width, quint64& out)
    {
        // Width must not exceed the 8 bytes of this buffer.
        unsigned char b[8];
        if (!bytes(offset, b, static_cast<quint64>(width)))
            return false;
        out = 0;
        // Takes the most significant byte first. Little-endian bytes 34 12 with width 2: b[1] =
        // 0x12 is shifted by 8, b[0] = 0x34 by 0, giving 0x1234.
        for (int i = 0; i < width; ++i)
            out |= static_cast<quint64>(b[bigEndian ? i : width - 1 - i]) << (8 * (width - 1 - i));
        return true;
    }

private:
    QFile& m_file;
    quint64 m_size;
};

struct SectionHeader {
    quint64 name = 0, offset = 0, size = 0, link = 0;
    quint32 type = 0;
};

} // namespace

std::optional<FileVersion> readFileVersion(const QString& path)
{
    // Only a regular file: opening a FIFO would wait for a writer for good, a device never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QFile f;
    // Once open() succeeds, f owns the descriptor and closes it on each later return; before that
    // it must be closed by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    ElfReader r(f);
    unsigned char ident[16];
    if (!r.bytes(0, ident, 16) || std::memcmp(ident, "\x7F" "ELF", 4) != 0)
        return std::nullopt;
    const bool is64 = ident[4] == 2;
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit), byte 5 the byte order (1 little, 2 big).
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
        return std::nullopt;
    r.bigEndian = ident[5] == 2;
    const int word = is64 ? 8 : 4;

    quint64 shoff = 0, shentsize = 0, shnum = 0, shstrndx = 0;
    const quint64 shoffAt = is64 ? 0x28 : 0x20;
    const quint64 rest = is64 ? 0x3A : 0x2E; // e_shentsize, then e_shnum and e_shstrndx
    if (!r.uint(shoffAt, word, shoff) || !r.uint(rest, 2, shentsize) || !r.uint(rest + 2, 2, shnum)
        || !r.uint(rest + 4, 2, shstrndx))
        return std::nullopt;
    // Offset 0 means there is no section table. Entries larger than the standard header are
    // accepted, since shentsize is used as the stride.
    if (shoff == 0 || shentsize < static_cast<quint64>(is64 ? 64 : 40))
        return std::nullopt;

    // Name, type and link are 4 bytes in both classes; offset and size are as wide as the class's
    // word.
    auto header = [&](quint64 index, SectionHeader& h) {
        const quint64 at = shoff + index * shentsize;
        quint64 type = 0;
        return r.uint(at, 4, h.name) && r.uint(at + 4, 4, type)
               && r.uint(at + (is64 ? 0x18 : 0x10), word, h.offset)
               && r.uint(at + (is64 ? 0x20 : 0x14), word, h.size)
               && r.uint(at + (is64 ? 0x28 : 0x18), 4, h.link) && (h.type = static_cast<quint32>(type), true);
    };
    // Extended numbering: with very many sections the counts live in section 0.
    if (shnum == 0 || shstrndx == 0xFFFF) {
        SectionHeader zero;
        if (!header(0, zero))
            return std::nullopt;
        if (shnum == 0)
            shnum = zero.size;
        if (shstrndx == 0xFFFF)
            shstrndx = zero.link;
    }
    // The cap bounds the loop below for a damaged count.
    if (shnum > 65536 || shstrndx >= shnum)
        return std::nullopt;
    SectionHeader names;
    if (!header(shstrndx, names))
        return std::nullopt;

    for (quint64 i = 0; i < shnum; ++i) {
        SectionHeader h;
        if (!header(i, h))
            return std::nullopt;
        char name[sizeof kSectionName] = {};
        // The comparison covers the 17 bytes including the terminating zero, so a longer name that
        // only starts the same does not match.
        if (h.name >= names.size || names.size - h.name < sizeof kSectionName
            || !r.bytes(names.offset + h.name, name, sizeof kSectionName)
            || std::memcmp(name, kSectionName, sizeof kSectionName) != 0)
            continue;
        if (h.size == 0 || h.size > kMaxSectionSize || h.type == 8 /* no bits in the file */)
            return std::nullopt;
        QByteArray data(static_cast<qsizetype>(h.size), '\0');
        if (!r.bytes(h.offset, data.data(), h.size))
            return std::nullopt;
        const qsizetype at = data.indexOf(kMarker);
        if (at < 0)
            return std::nullopt;
        static const QRegularExpression form(QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"));
        // Skips the 16 marker characters; constData() then ends the text at its first zero byte,
        // dropping any padding.
        const QString text = QString::fromLatin1(data.mid(at + qsizetype(sizeof kMarker) - 1).constData());
        const auto m = form.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        return FileVersion{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    }
    return std::nullopt;
}

QString moduleFileName(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

} // namespace win32
