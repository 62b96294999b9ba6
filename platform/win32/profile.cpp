/*
 * Reads and edits text files made of "[section]" headers and "key=value" lines. A call loads the
 * whole file afresh into a Profile, scans its lines for the section and then for the key, and
 * either returns what it found or changes the line list and saves the whole text again, so no
 * parsed file is kept between calls. For the reading functions a file that cannot be used counts
 * as empty and is logged; the writing ones raise instead. The encoding found by load travels in
 * the Profile, and save writes the same one back. clsProfile adds a file name and a default
 * section on top.
 */
#include "platform/win32/profile.h"

#include "platform/com/comerror.h"
#include "platform/win32/applog.h"
#include "platform/win32/safefile.h"

#include <QLoggingCategory>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

Q_LOGGING_CATEGORY(lcProfile, "pelmora.win32")

namespace win32 {

namespace {

const QString kSource = QStringLiteral("Win32");
// The bound is inclusive: a file of exactly 16 * 1024 * 1024 = 16777216 bytes is read, one byte
// more is refused.
constexpr qint64 kMaxProfileSize = 16 * 1024 * 1024;

enum class Encoding { Utf8, Utf8Bom, Utf16Bom };

struct Profile {
    QStringList lines;
    QString lineEnd = QStringLiteral("\n");
    // Kept so that a change elsewhere in the file neither adds nor drops the line end after the
    // last line.
    bool endsWithLineEnd = true;
    Encoding encoding = Encoding::Utf8;
    bool exists = false;
    QString problem; // non-empty when the file cannot be used
};

bool same(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

Profile load(const QString& fileName)
{
    Profile p;
    // The shared folder's profile is another user's input: a link, a FIFO or a device is refused,
    // never followed or waited on, and nothing past the bound is read.
    const FileRead read = readRegularFile(fileName, kMaxProfileSize);
    // A missing file is not a problem but an empty profile: reads fall back to defaults, and a
    // write starts from UTF-8 and "\n".
    if (read.status == FileRead::Missing)
        return p;
    p.exists = true;
    if (read.status == FileRead::Refused) {
        p.problem = read.problem;
        return p;
    }
    QByteArray bytes = read.bytes;
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        p.encoding = Encoding::Utf16Bom;
        // The mark is cut off before decoding, because save puts it back from the encoding and it
        // must not end up in the first line.
        QStringDecoder d(QStringDecoder::Utf16LE);
        text = d(bytes.mid(2));
        if (d.hasError() || text.contains(QChar(0)))
            p.problem = QStringLiteral("not UTF-16 text");
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            p.encoding = Encoding::Utf8Bom;
            bytes.remove(0, 3);
        }
        QStringDecoder d(QStringDecoder::Utf8);
        text = d(bytes);
        // NUL is valid UTF-8, so the decoder alone would let it pass; it needs its own test.
        if (bytes.contains('\0'))
            p.problem = QStringLiteral("binary data");
        else if (d.hasError())
            p.problem = QStringLiteral("not UTF-8 text");
    }
    if (!p.problem.isEmpty())
        return p;
    if (text.contains(QLatin1String("\r\n")))
        p.lineEnd = QStringLiteral("\r\n");
    // "a\nb\n" splits into "a", "b" and "", and the last piece is dropped; "a\nb" gives two lines
    // and nothing to drop. Empty text counts as ended, so its single empty piece goes and no lines
    // remain.
    p.endsWithLineEnd = text.isEmpty() || text.endsWith(u'\n');
    p.lines = text.split(QLatin1Char('\n'));
    if (p.endsWithLineEnd)
        p.lines.removeLast(); // the empty piece after the last line end
    // The split was at "\n" alone, so lines of a CRLF file still carry a "\r". It must go, since
    // save joins the lines with lineEnd, which already contains it.
    for (QString& l : p.lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return p;
}

// The set lives as long as the process and is keyed by file and problem together. Each read loads
// the file again, so without it a damaged file would fill the log; a different problem with the
// same file is still reported.
void warnOnce(const QString& fileName, const QString& problem)
{
    static QSet<QString> reported;
    if (reported.contains(fileName + problem))
        return;
    reported.insert(fileName + problem);
    const QString text = QStringLiteral("Profile file is damaged; using defaults: %1 (%2)").arg(fileName, problem);
    qCWarning(lcProfile).noquote() << text;
    writeAppLog(LogLevel::Error, kSource, text);
}

Profile loadForReading(const QString& fileName)
{
    Profile p = load(fileName);
    if (!p.problem.isEmpty()) {
        warnOnce(fileName, p.problem);
        p.lines.clear();
    }
    return p;
}

// The section name of a line "[name]", or nothing.
std::optional<QString> sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    // "[ Main ] x" gives "Main": whatever follows the first "]" is ignored. "[]" gives an empty
    // name, which still counts as a header and so ends the section before it.
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString& line) { return line.trimmed().startsWith(u';'); }

// The key of a line "key=value", or nothing.
std::optional<QString> keyOf(const QString& line)
{
    if (isComment(line))
        return std::nullopt;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    // Only the first "=" divides: "a=b=c" has the key "a" here and the value "b=c" in valueOf.
    return line.left(eq).trimmed();
}

QString valueOf(const QString& line)
{
    QString v = line.mid(line.indexOf(u'=') + 1).trimmed();
    // The size test keeps a lone quote from counting as both ends of a pair. Blanks inside the
    // quotes survive, as the trimming came before.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Lines [begin, end) of the first section named Section; begin is its header line. {-1,-1} if none.
std::pair<qsizetype, qsizetype> findSection(const Profile& p, const QString& section)
{
    for (qsizetype i = 0; i < p.lines.size(); ++i) {
        const auto s = sectionOf(p.lines[i]);
        if (!s || !same(*s, section))
            continue;
        // The end is the next header of whatever name, or the end of the file. With the lines
        // "[A]", "x=1", "", "[B]", section A is {0, 3}, so its trailing blank line belongs to it.
        qsizetype end = i + 1;
        while (end < p.lines.size() && !sectionOf(p.lines[end]))
            ++end;
        return {i, end};
    }
    return {-1, -1};
}

// Returns an index into p.lines, not an offset in the section, or -1. The search starts after the
// header; for the range {-1,-1} the loop does not run.
qsizetype findKey(const Profile& p, std::pair<qsizetype, qsizetype> range, const QString& key)
{
    for (qsizetype i = range.first + 1; i < range.second; ++i) {
        const auto k = keyOf(p.lines[i]);
        if (k && same(*k, key))
            return i;
    }
    return -1;
}

[[noreturn]] void raiseWrite(const QString& fileName, const QString& why)
{
    throw com::ComError(com::appErrorNumber(32000), kSource,
                        QStringLiteral("Cannot write the profile file %1: %2").arg(fileName, why));
}

void save(const QString& fileName, const Profile& p)
{
    QString text = p.lines.join(p.lineEnd);
    // A profile left without lines is saved as empty text, not as a single line end.
    if (!p.lines.isEmpty() && p.endsWithLineEnd)
        text += p.lineEnd;
    QByteArray bytes;
    switch (p.encoding) {
    case Encoding::Utf16Bom: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        // The encoder writes no byte-order mark by default, so it is added here. The explicit
        // length 2 takes just the two mark bytes.
        bytes = QByteArray("\xFF\xFE", 2) + QByteArray(e(text));
        break;
    }
    case Encoding::Utf8Bom:
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case Encoding::Utf8:
        bytes = text.toUtf8();
        break;
    }
    try {
        writeFileReplacing(fileName, bytes);
    } catch (const com::ComError& e) {
        // Its text names the file already; said once here.
        QString why = e.description();
        // The caught text has the form "path: reason"; the 2 covers the colon and the blank after
        // the path.
        if (why.startsWith(fileName + QStringLiteral(": ")))
            why.remove(0, fileName.size() + 2);
        raiseWrite(fileName, why);
    }
}

// A problem must raise here: its Profile has no lines, so saving it would replace the whole file
// with just the new entry.
Profile loadForWriting(const QString& fileName)
{
    if (fileName.isEmpty())
        raiseWrite(fileName, QStringLiteral("no file name"));
    Profile p = load(fileName);
    if (!p.problem.isEmpty())
        raiseWrite(fileName, QStringLiteral("it is damaged and is left as it is (%1)").arg(p.problem));
    return p;
}

void checkName(const QString& name, bool isSection)
{
    // Each refused character would make the line read back as something else: the section "a]b"
    // would end at "a", the key "a=b" would become "a", and a key starting with "[" or ";" would
    // turn into a header or a comment.
    const bool bad = name.trimmed().isEmpty() || name.contains(u'\n') || name.contains(u'\r')
                     || (isSection ? name.contains(u']') : (name.contains(u'=') || name.trimmed().startsWith(u'[')
                                                             || name.trimmed().startsWith(u';')));
    if (bad)
        com::raiseVb(com::vbeInvalidCall, kSource);
}

} // namespace

QString readProfileString(const QString& section, const QString& key, const QString& defaultValue,
                          const QString& fileName)
{
    const Profile p = loadForReading(fileName);
    const auto range = findSection(p, section);
    if (range.first < 0)
        return defaultValue;
    const qsizetype at = findKey(p, range, key);
    // A key that is present with nothing after "=" yields an empty string, not the default.
    return at < 0 ? defaultValue : valueOf(p.lines[at]);
}

void writeProfileString(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    // All arguments are checked before the file is loaded, so a refused call leaves it untouched.
    checkName(section, true);
    checkName(key, false);
    if (value.contains(u'\n') || value.contains(u'\r'))
        com::raiseVb(com::vbeInvalidCall, kSource);
    Profile p = loadForWriting(fileName);
    const auto range = findSection(p, section);
    if (range.first < 0) {
        // One blank line sets the new section apart, unless the file is empty or already ends with
        // a blank line.
        if (!p.lines.isEmpty() && !p.lines.back().trimmed().isEmpty())
            p.lines << QString();
        p.lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
        p.endsWithLineEnd = true;
    } else if (const qsizetype at = findKey(p, range, key); at >= 0) {
        const QString line = p.lines[at];
        // Everything up to and including "=" stays as it was, so the key keeps its spelling:
        // "Start = old" with the value "new" becomes "Start =new".
        const QString newLine = line.left(line.indexOf(u'=') + 1) + value;
        if (newLine == line)
            return; // nothing changes: leave the file alone
        p.lines[at] = newLine;
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay.
        qsizetype insertAt = range.second;
        // For "[A]", "x=1", "", "[B]" insertAt goes from 3 to 2, and the new key lands right after
        // "x=1". The bound first + 1 keeps it below the header when the section holds only blank
        // lines.
        while (insertAt > range.first + 1 && p.lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        p.lines.insert(insertAt, key + QLatin1Char('=') + value);
        // The new line became the last of the file, so it gets a line end even if the old last
        // line had none.
        if (insertAt == p.lines.size() - 1)
            p.endsWithLineEnd = true;
    }
    save(fileName, p);
}

void deleteProfileKey(const QString& section, const QString& key, const QString& fileName)
{
    // An empty file name also counts as missing here and returns quietly, whereas loadForWriting
    // would raise for it.
    if (fileKind(fileName) == FileKind::Missing)
        return;
    Profile p = loadForWriting(fileName);
    const auto range = findSection(p, section);
    if (range.first < 0)
        return;
    const qsizetype at = findKey(p, range, key);
    if (at < 0)
        return;
    p.lines.removeAt(at);
    save(fileName, p);
}

void deleteProfileSection(const QString& section, const QString& fileName)
{
    if (fileKind(fileName) == FileKind::Missing)
        return;
    Profile p = loadForWriting(fileName);
    const auto range = findSection(p, section);
    if (range.first < 0)
        return;
    // Everything up to the next header goes, including comments and blank lines that stand just
    // above that header.
    p.lines.remove(range.first, range.second - range.first);
    save(fileName, p);
}

QStringList profileSections(const QString& fileName)
{
    const Profile p = loadForReading(fileName);
    QStringList out;
    // A repeated name is listed once, in its first spelling: "[Main]" and later "[MAIN]" give
    // "Main".
    for (const QString& line : p.lines)
        if (const auto s = sectionOf(line); s && !out.contains(*s, Qt::CaseInsensitive))
            out << *s;
    return out;
}

QStringList profileKeys(const QString& section, const QString& fileName)
{
    const Profile p = loadForReading(fileName);
    const auto range = findSection(p, section);
    QStringList out;
    for (qsizetype i = range.first + 1; range.first >= 0 && i < range.second; ++i)
        if (const auto k = keyOf(p.lines[i]); k && !out.contains(*k, Qt::CaseInsensitive))
            out << *k;
    return out;
}

// ---- clsProfile
QString clsProfile::Item(const QString& Key, const QString& Section) const
{
    if (m_filename.isEmpty())
        return QString();
    // The cut comes after the quotes are removed, so they do not count towards the 511.
    return win32::readProfileString(section(Section), Key, QString(), m_filename).left(kMaxItemLength);
}

// The value is written in full; the length limit applies only when Item reads it back. With no
// section given and no default set, the name is blank and the write raises.
void clsProfile::setItem(const QString& Key, const QString& Section, const QString& NewValue)
{
    win32::writeProfileString(section(Section), Key, NewValue, m_filename);
}

// Only stores the names; the file is first opened by the next Item or setItem.
clsProfile& clsProfile::Use(const QString& NewFileName, const QString& NewSection)
{
    m_filename = NewFileName;
    m_defSection = NewSection;
    return *this;
}

} // namespace win32
