/*
 * Loads strings, pictures and custom data from files in the Qt resource system, below the root
 * given to each ResourceLibrary. Constructing an object fetches its string table through a
 * process-wide cache, so objects with the same root share one parsed table. Pictures and custom
 * resources are not cached: each request builds a path from its arguments and reads the file
 * again, and a missing file gives a null picture or false.
 */
#include "data/resources/resourcelibrary.h"

#include <QFile>
#include <QStringList>

namespace PelmoraData {

namespace {

// Takes a backslash together with the character after it, so a doubled backslash before an n gives
// a backslash and an n, not a line break. A lone backslash at the end is kept.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            QChar n = text[++i];
            switch (n.unicode()) {
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'\\': out += u'\\'; break;
            default: out += c; out += n; break; // unknown escapes stay as written
            }
        } else {
            out += c;
        }
    }
    return out;
}

// found tells an empty file from one that cannot be opened; both give empty bytes.
QByteArray readResource(const QString& path, bool& found)
{
    QFile f(path);
    found = f.open(QIODevice::ReadOnly);
    return found ? f.readAll() : QByteArray();
}

// One parsed table per root for the life of the process: tables are fixed data.
std::shared_ptr<const StringTable> tableOf(const QString& root)
{
    static QHash<QString, std::shared_ptr<const StringTable>> cache;
    auto it = cache.constFind(root);
    if (it != cache.constEnd())
        return *it;
    bool found = false;
    QByteArray bytes = readResource(root + QStringLiteral("/strings.tsv"), found);
    auto table = std::make_shared<const StringTable>(ResourceLibrary::parseStrings(bytes));
    // A table not found is not remembered: its module may register it later.
    if (found)
        cache.insert(root, table);
    return table;
}

QString kindFolder(TravinLib::Picture::Kind kind)
{
    switch (kind) {
    case TravinLib::Picture::Kind::Icon: return QStringLiteral("icon");
    case TravinLib::Picture::Kind::Bitmap: return QStringLiteral("bitmap");
    case TravinLib::Picture::Kind::Cursor: return QStringLiteral("cursor");
    }
    return QString();
}

} // namespace

// m_root must stay declared before m_strings: it is initialised first, and tableOf reads it.
ResourceLibrary::ResourceLibrary(QString root) : m_root(std::move(root)), m_strings(tableOf(m_root)) {}

StringTable ResourceLibrary::parseStrings(const QByteArray& utf8)
{
    StringTable table;
    const QString text = QString::fromUtf8(utf8);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0)
            continue;
        bool ok = false;
        int id = line.left(tab).toInt(&ok);
        if (!ok)
            continue;
        // Splitting at the first tab leaves later tabs in the text. A repeated id replaces the
        // earlier text.
        table.insert(id, unescape(line.mid(tab + 1)));
    }
    return table;
}

TravinLib::PicturePtr ResourceLibrary::picture(TravinLib::Picture::Kind kind, int32_t id) const
{
    const QString base = m_root + u'/' + kindFolder(kind) + u'/' + QString::number(id);
    bool found = false;
    QByteArray data = readResource(base + QStringLiteral(".png"), found);
    if (!found)
        return nullptr;
    int hotX = 0, hotY = 0;
    if (kind == TravinLib::Picture::Kind::Cursor) {
        bool hotFound = false;
        // A file holding "12 7" gives the hot spot 12, 7; anything but two parts leaves it at 0,
        // 0.
        const QStringList parts =
            QString::fromLatin1(readResource(base + QStringLiteral(".hot"), hotFound)).split(u' ', Qt::SkipEmptyParts);
        if (hotFound && parts.size() == 2) {
            hotX = parts[0].toInt();
            hotY = parts[1].toInt();
        }
    }
    return std::make_shared<TravinLib::Picture>(kind, id, std::move(data), hotX, hotY);
}

bool ResourceLibrary::custom(const QString& type, const QString& name, QByteArray& bytes) const
{
    // A slash would lead the path to another folder. bytes stays untouched here, but is emptied
    // when the file is missing.
    if (type.isEmpty() || name.isEmpty() || type.contains(u'/') || name.contains(u'/'))
        return false;
    bool found = false;
    bytes = readResource(m_root + QStringLiteral("/custom/") + type.toUpper() + u'/' + name.toUpper(), found);
    return found;
}

} // namespace PelmoraData
