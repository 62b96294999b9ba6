/*
 * Keeps keys and typed values, in the style of a registry, in a UTF-8 text file. The store object
 * holds only the file path: lookups load and parse the file afresh, then search the resulting
 * document. Changes go through modify, which takes a lock file, loads the document, lets a lambda
 * edit it and replaces the file only when the lambda reports a change. Damage is handled
 * differently on the two sides: lookups see an empty store and log a warning, while writes raise
 * an error and leave the file alone. Paths are normalised before they are searched for, and keys
 * and value names match without regard to case.
 */
#include "platform/registry/settingsstore.h"

#include "platform/com/comerror.h"
#include "platform/win32/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRegistry, "pelmora.registry")

namespace registry {

namespace {

const QString kSource = QStringLiteral("Registry");
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024; // far beyond any real store; guards memory

// The path is held normalised and without brackets. Values stay in file order, and an empty name
// stands for the key's unnamed value, written as @.
struct KeyEntry {
    QString path;
    std::vector<std::pair<QString, Value>> values;
};

// When corrupt is set, keys is empty. Lookups rely on that: they search the document without
// testing the flag and simply find nothing.
struct Document {
    std::vector<KeyEntry> keys;
    bool corrupt = false;
    QString problem;
};

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Blanks around a part of a path are dropped, in a key line and in a caller's path alike: a key
// line is read trimmed, so a part written with a blank at its end would name another key when
// read back (and merge with it at the next unrelated write).
QString normalisePath(const QString& key)
{
    QStringList parts;
    for (const QString& part : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    return parts.join(QLatin1Char('\\'));
}

// True when Path lies below Parent; Rest then holds the part after it.
bool isBelow(const QString& path, const QString& parent, QString* rest = nullptr)
{
    // An empty parent is the root, and every path except the root itself lies below it.
    if (parent.isEmpty()) {
        if (rest)
            *rest = path;
        return !path.isEmpty();
    }
    // The length test comes first because it makes the index valid and demands at least one
    // character after the backslash. For parent "Soft", "Soft\App" passes (8 > 5, backslash at
    // index 4) and leaves "App", while "Software" fails because index 4 holds a "w".
    if (path.size() <= parent.size() + 1 || path[parent.size()] != u'\\'
        || !sameName(path.left(parent.size()), parent))
        return false;
    if (rest)
        *rest = path.mid(parent.size() + 1);
    return true;
}

// Matches a stored entry only, so a parent that exists just as part of a longer path gives
// nullptr. The pointer goes into the vector and is good only until a key is added or removed.
KeyEntry* findKey(Document& doc, const QString& path)
{
    for (auto& k : doc.keys)
        if (sameName(k.path, path))
            return &k;
    return nullptr;
}

// The cast only lets both overloads share one search, which changes nothing in the document.
const KeyEntry* findKey(const Document& doc, const QString& path)
{
    return findKey(const_cast<Document&>(doc), path);
}

// The counterpart of unescape. Names need more care than data because they start the line and end
// at the first bare "=": "a=b" as a name is written "a\=b", and a leading "@", "[", ";" or "#"
// would otherwise be read as the unnamed value, a key line or a comment. Data follows a type
// prefix, so there those characters stay as they are.
QString escape(const QString& s, bool isName)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (isName && c == u'=')
            out += QLatin1String("\\=");
        else if (c == u' ' && (i == 0 || i == s.size() - 1))
            out += QLatin1String("\\s"); // the reader trims unescaped spaces at the ends
        else if (isName && i == 0 && (c == u'@' || c == u'[' || c == u';' || c == u'#'))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

QString unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is kept as text.
        if (s[i] != u'\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        // Taking the next character here also steps over it, so an escaped backslash followed by
        // "n" gives a backslash and an "n", not a line break.
        const QChar n = s[++i];
        switch (n.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 's': out += QLatin1Char(' '); break;
        case '\\': case '=': case '@': case '[': case ';': case '#': out += n; break;
        default: out += QLatin1Char('\\'); out += n; break; // hand-written text keeps its backslash
        }
    }
    return out;
}

// Hex is read as an unsigned 32-bit pattern and decimal as a signed number: 0xFFFFFFFF gives -1,
// but 4294967295 is refused. On failure out keeps its earlier value.
bool parseDWord(QStringView s, int32_t& out)
{
    bool ok = false;
    const QString t = s.trimmed().toString();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong v = t.mid(2).toULongLong(&ok, 16);
        if (!ok || v > 0xFFFFFFFFull)
            return false;
        out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// "01,ff,20" (blanks around the bytes allowed; "" is no bytes).
bool parseHex(QStringView s, QByteArray& out)
{
    // Cleared first so that empty text yields no bytes. After a failure out may hold the bytes
    // before the bad one, so the caller must not use it.
    out.clear();
    const QString t = s.trimmed().toString();
    if (t.isEmpty())
        return true;
    for (const QString& part : t.split(QLatin1Char(','))) {
        const QString b = part.trimmed();
        bool ok = false;
        const uint v = b.toUInt(&ok, 16);
        // Exactly two digits are required: "f" and "0ff" are refused, and so is a trailing comma,
        // which leaves an empty last part.
        if (b.size() != 2 || !ok)
            return false;
        out.append(static_cast<char>(v));
    }
    return true;
}

// Pads to the two digits parseHex insists on, so 5 becomes "05". The step through unsigned char
// matters where char is signed: byte ff would otherwise widen to a huge number.
QString hexText(const QByteArray& bytes)
{
    QStringList parts;
    for (char c : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uint>(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

// The first unescaped '=' of a line.
qsizetype separator(const QString& line)
{
    // A backslash skips the character after it. In "a\=b=sz:x" the "=" at index 2 is passed over
    // and index 4 is returned; -1 means the line has no separator.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\')
            ++i;
        else if (line[i] == u'=')
            return i;
    }
    return -1;
}

// All or nothing: the first bad line discards the keys read so far and marks the document corrupt.
// A partly read store therefore never reaches modify, which would write it back without the rest.
Document parse(const QByteArray& bytes, const QString& filePath)
{
    Document doc;
    // Line numbers count from 1; 0 is used for faults found in the bytes as a whole, before there
    // are lines.
    auto fail = [&](int lineNo, const QString& why) {
        doc.keys.clear();
        doc.corrupt = true;
        doc.problem = QStringLiteral("%1 line %2: %3").arg(filePath).arg(lineNo).arg(why);
        return doc;
    };
    // A zero byte is valid UTF-8, so the decoder would let it through; it has to be looked for
    // separately.
    if (bytes.contains('\0'))
        return fail(0, QStringLiteral("binary data"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // The decoding happens when the result is converted to a QString above, so the error state
    // means something only from here on.
    if (decoder.hasError())
        return fail(0, QStringLiteral("not UTF-8 text"));
    // Points into doc.keys and is set again at every key line; value lines in between add no keys,
    // so it stays valid while they use it.
    KeyEntry* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        // Key lines are recognised before any search for "=", so a path may contain that
        // character.
        if (t.startsWith(u'[')) {
            if (!t.endsWith(u']'))
                return fail(lineNo, QStringLiteral("a key line without its closing ]"));
            const QString path = normalisePath(t.mid(1, t.size() - 2).trimmed());
            if (path.isEmpty())
                return fail(lineNo, QStringLiteral("an empty key"));
            // A path that appears twice continues its earlier entry, so the values of both
            // sections end up under one key.
            current = findKey(doc, path);
            if (!current) {
                // Adding an entry can move the whole vector, so the pointer is taken from the new
                // last element afterwards.
                doc.keys.push_back({path, {}});
                current = &doc.keys.back();
            }
            continue;
        }
        const qsizetype eq = separator(t);
        if (eq < 0)
            return fail(lineNo, QStringLiteral("neither a key, a value nor a comment"));
        if (!current)
            return fail(lineNo, QStringLiteral("a value before the first key"));
        const QString rawName = t.left(eq).trimmed();
        // The comparison is made on the raw text, before unescaping. A value truly named "@" is
        // stored as "\@" and so stays distinct from the unnamed value.
        const QString name = rawName == QLatin1String("@") ? QString() : unescape(rawName);
        QStringView data = QStringView(t).mid(eq + 1);
        while (!data.isEmpty() && data.front().isSpace())
            data = data.mid(1);
        Value v;
        // Type prefixes are matched exactly, case included, and the offsets passed to mid below
        // are their lengths: 6, 4, 7 and 3.
        if (data.startsWith(QLatin1String("dword:"))) {
            v.type = ValueType::DWord;
            if (!parseDWord(data.mid(6), v.dword))
                return fail(lineNo, QStringLiteral("a number that is not a 32-bit number"));
        } else if (data.startsWith(QLatin1String("hex:"))) {
            v.type = ValueType::Binary;
            if (!parseHex(data.mid(4), v.bytes))
                return fail(lineNo, QStringLiteral("bytes that are not two hex digits each, comma-separated"));
        } else if (data.startsWith(QLatin1String("expand:"))) {
            v = Value::expandString(unescape(data.mid(7)));
        } else if (data.startsWith(QLatin1String("sz:"))) {
            v = Value::string(unescape(data.mid(3)));
        } else {
            // Data without a known prefix is plain text, which allows "name=hello" by hand.
            // Strings are written back with "sz:", so a text that itself begins with "dword:" is
            // still read as text.
            v = Value::string(unescape(data));
        }
        bool seen = false;
        for (const auto& existing : current->values)
            seen = seen || sameName(existing.first, name);
        if (!seen) // the first of two equal names wins, as on reading a profile
            current->values.emplace_back(name, v);
    }
    return doc;
}

// Rebuilds the whole file from the document. Comments and blank lines are not part of a document,
// so those added by hand disappear at the next write.
QByteArray serialise(const Document& doc)
{
    QString out = QStringLiteral("; Pelmora settings: [key path], then name=sz:text | expand:text | dword:number | hex:bytes\n");
    for (const auto& k : doc.keys) {
        out += QLatin1String("\n[") + k.path + QLatin1String("]\n");
        for (const auto& [name, v] : k.values) {
            out += name.isEmpty() ? QStringLiteral("@") : escape(name, true);
            out += QLatin1Char('=');
            switch (v.type) {
            case ValueType::String: out += QLatin1String("sz:") + escape(v.text, false); break;
            case ValueType::ExpandString: out += QLatin1String("expand:") + escape(v.text, false); break;
            // Numbers are written in signed decimal, so 0xFFFFFFFF in a hand-edited file becomes
            // -1, which parseDWord reads as the same 32 bits.
            case ValueType::DWord: out += QLatin1String("dword:") + QString::number(v.dword); break;
            case ValueType::Binary: out += QLatin1String("hex:") + hexText(v.bytes); break;
            }
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

// Every lookup parses the file again and would repeat the warning each time. The path,
// modification time and size form the identity, so a damaged file that is changed but still bad is
// reported once more.
void warnOnce(const Document& doc, const QString& filePath)
{
    static QSet<QString> reported;
    const QFileInfo info(filePath);
    const QString id = filePath + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch())
                       + QLatin1Char('|') + QString::number(info.size());
    if (reported.contains(id))
        return;
    reported.insert(id);
    const QString text = QStringLiteral("Settings file is damaged; using defaults: ") + doc.problem;
    qCWarning(lcRegistry).noquote() << text;
    win32::writeAppLog(win32::LogLevel::Error, kSource, text);
}

// Reads the store; a missing or unreadable file is an empty store.
Document load(const QString& filePath, bool forWriting)
{
    QFile f(filePath);
    // A missing file is empty but not corrupt, which is what lets modify create it.
    if (!f.exists())
        return {};
    // Failing to read counts as corrupt, not as empty; otherwise the next write would replace the
    // unread contents with a single change.
    auto failRead = [&](const QString& why) {
        Document doc;
        doc.corrupt = true;
        doc.problem = QStringLiteral("%1: %2").arg(filePath, why);
        return doc;
    };
    Document doc;
    // The size is checked before opening, so an oversized file is never read into memory.
    if (f.size() > kMaxFileSize)
        doc = failRead(QStringLiteral("larger than any settings file can be"));
    else if (!f.open(QIODevice::ReadOnly))
        doc = failRead(f.errorString());
    else
        doc = parse(f.readAll(), filePath);
    // Callers that pass forWriting report the problem themselves, by an exception or a returned
    // text, so it is not logged here.
    if (doc.corrupt && !forWriting)
        warnOnce(doc, filePath);
    return doc;
}

// Why a folder cannot be made: the nearest existing ancestor is a file, or the system refuses.
QString folderProblem(const QString& dir)
{
    QString p = dir;
    // Climbs until something exists, or until a path is its own parent, which ends the loop at the
    // root. For /a/b/c where only /a exists it stops at /a.
    while (!QFileInfo::exists(p) && QFileInfo(p).path() != p)
        p = QFileInfo(p).path();
    if (!QFileInfo(p).isDir())
        return QStringLiteral("cannot create the folder %1: %2 is not a folder").arg(dir, p);
    const QByteArray native = QFile::encodeName(p);
    // mkpath gives no reason, so the permission test supplies one. If the folder turns out to be
    // writable and searchable, errno says nothing useful and a general I/O error is reported.
    const int err = ::access(native.constData(), W_OK | X_OK) == 0 ? EIO : errno;
    return QStringLiteral("cannot create the folder %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(err)));
}

[[noreturn]] void raiseWrite(const QString& filePath, const QString& why)
{
    throw com::ComError(kRegistryError, kSource,
                        QStringLiteral("Cannot write the settings file %1: %2").arg(filePath, why));
}

// Loads, lets Change edit the document, and stores it again when Change says it changed.
template <typename F>
bool modify(const QString& filePath, F change)
{
    // Change takes the document and returns whether it altered it; false leaves the file unwritten
    // and becomes the result. Failures on the way raise a ComError.
    if (filePath.isEmpty())
        raiseWrite(filePath, QStringLiteral("no file name"));
    const QFileInfo info(filePath);
    // The folder must exist before the lock is taken, because the lock file is created beside the
    // settings file.
    if (!QDir().mkpath(info.absolutePath()))
        raiseWrite(filePath, folderProblem(info.absolutePath()));
    // Held until this function returns or throws, so loading, editing and storing form one step
    // among programs that use the same lock. Loading before the lock could overwrite another
    // program's change.
    QLockFile lock(filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        raiseWrite(filePath, lock.error() == QLockFile::LockFailedError
                                 ? QStringLiteral("another program holds its lock")
                                 : QStringLiteral("cannot create its lock file"));
    Document doc = load(filePath, true);
    if (doc.corrupt)
        raiseWrite(filePath, QStringLiteral("it is damaged and is left as it is (%1)").arg(doc.problem));
    if (!change(doc))
        return false;
    // The new contents go to a temporary file that takes the old one's place only at commit.
    // Leaving early on an error keeps the previous file intact.
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        raiseWrite(filePath, out.errorString());
    const QByteArray bytes = serialise(doc);
    if (out.write(bytes) != bytes.size())
        raiseWrite(filePath, out.errorString());
    if (!out.commit())
        raiseWrite(filePath, out.errorString());
    return true;
}

// The reference lasts only until another key is added, so callers fetch it anew for each change.
KeyEntry& ensureKey(Document& doc, const QString& path)
{
    if (KeyEntry* k = findKey(doc, path))
        return *k;
    doc.keys.push_back({path, {}});
    return doc.keys.back();
}

// The root can hold no values, and parse refuses an empty key line, so an empty path is rejected
// here before the folder or lock is touched.
QString checkedKey(const QString& key, const QString& filePath)
{
    const QString path = normalisePath(key);
    if (path.isEmpty())
        raiseWrite(filePath, QStringLiteral("no key given"));
    return path;
}

} // namespace

// Replaces %NAME% by the environment variable. In "100%%HOME%" the first pair encloses an empty
// name, so "100%" is kept and the search resumes at the second %, which then opens HOME. Inserted
// values are not scanned again.
QString expandEnvironment(const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'%', i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0)
            break;
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        const QByteArray envName = name.toLocal8Bit();
        // A variable that is set but empty is replaced by nothing; one that is not set leaves its
        // text as written.
        if (!name.isEmpty() && qEnvironmentVariableIsSet(envName.constData())) {
            out += qEnvironmentVariable(envName.constData());
            i = close + 1;
        } else {
            // Not a reference: keep the first % and look again from the second one.
            out += QStringView(text).mid(open, close - open);
            i = close;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}

namespace {
QString configHome()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) // the XDG rule: relative values are ignored
        base = QDir::homePath() + QStringLiteral("/.config");
    return base;
}
} // namespace

QString systemMachineSettingsPath()
{
    return QStringLiteral("/etc/pelmora/machine.ini");
}

QString privateMachineSettingsPath()
{
    return configHome() + QStringLiteral("/pelmora/machine.ini");
}

// The environment variable wins without a check that its file exists; the system file counts only
// if it is there. This is decided at each call, so the answer can change while the program runs.
QString machineSettingsPath()
{
    const QString env = qEnvironmentVariable("PELMORA_MACHINE_SETTINGS");
    if (!env.isEmpty())
        return env;
    if (QFileInfo::exists(systemMachineSettingsPath()))
        return systemMachineSettingsPath();
    return privateMachineSettingsPath();
}

QString userSettingsPath()
{
    return configHome() + QStringLiteral("/pelmora/user.ini");
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

// Loads as if for writing to keep the damage out of the log, since the caller gets it as text. A
// missing file is no problem and gives an empty string.
QString SettingsStore::problem() const
{
    const Document doc = load(m_filePath, true);
    return doc.corrupt ? QStringLiteral("The settings file cannot be read: %1").arg(doc.problem) : QString();
}

bool SettingsStore::keyExists(const QString& key) const
{
    const QString path = normalisePath(key);
    // The root exists even when there is no file.
    if (path.isEmpty())
        return true;
    const Document doc = load(m_filePath, false);
    for (const auto& k : doc.keys)
        if (sameName(k.path, path) || isBelow(k.path, path))
            return true;
    return false;
}

// A missing key, a missing value and a damaged file all give nullopt. An empty name asks for the
// unnamed value.
std::optional<Value> SettingsStore::value(const QString& key, const QString& name) const
{
    const Document doc = load(m_filePath, false);
    if (const KeyEntry* k = findKey(doc, normalisePath(key)))
        for (const auto& [n, v] : k->values)
            if (sameName(n, name))
                return v;
    return std::nullopt;
}

// expandAll concerns plain strings only; expand strings have their variables replaced either way.
// A missing or binary value gives an empty Variant.
com::Variant SettingsStore::variant(const QString& key, const QString& name, bool expandAll) const
{
    const auto v = value(key, name);
    if (!v)
        return {};
    switch (v->type) {
    case ValueType::DWord:
        return com::Variant(v->dword);
    case ValueType::ExpandString:
        return com::Variant(expandEnvironment(v->text));
    case ValueType::String:
        return com::Variant(expandAll ? expandEnvironment(v->text) : v->text);
    case ValueType::Binary:
        break;
    }
    return {};
}

// Numbers come back as signed decimal text, and plain strings are not expanded. Binary data has no
// text form here, so it gives the default just as a missing value does.
QString SettingsStore::text(const QString& key, const QString& name, const QString& defaultValue) const
{
    const auto v = value(key, name);
    if (!v)
        return defaultValue;
    switch (v->type) {
    case ValueType::DWord: return QString::number(v->dword);
    case ValueType::ExpandString: return expandEnvironment(v->text);
    case ValueType::String: return v->text;
    case ValueType::Binary: break;
    }
    return defaultValue;
}

int32_t SettingsStore::number(const QString& key, const QString& name, int32_t defaultValue) const
{
    const auto v = value(key, name);
    if (!v)
        return defaultValue;
    if (v->type == ValueType::DWord)
        return v->dword;
    if (v->type == ValueType::Binary)
        return defaultValue;
    int32_t n = 0;
    // Text is accepted in the forms parseDWord knows, so "0x10" gives 16; anything else falls back
    // to the default.
    return parseDWord(v->type == ValueType::ExpandString ? expandEnvironment(v->text) : v->text, n) ? n
                                                                                                    : defaultValue;
}

QStringList SettingsStore::subKeys(const QString& key) const
{
    const QString path = normalisePath(key);
    const Document doc = load(m_filePath, false);
    QStringList out;
    for (const auto& k : doc.keys) {
        QString rest;
        if (!isBelow(k.path, path, &rest))
            continue;
        // Only the first part below the key is wanted, including parents without an entry of their
        // own. With "A\B\C" and "A\b" stored, asking for "A" gives "B" once, in the spelling met
        // first.
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        if (!out.contains(child, Qt::CaseInsensitive))
            out << child;
    }
    return out;
}

QStringList SettingsStore::valueNames(const QString& key) const
{
    const Document doc = load(m_filePath, false);
    QStringList out;
    if (const KeyEntry* k = findKey(doc, normalisePath(key)))
        for (const auto& v : k->values)
            out << v.first;
    return out;
}

void SettingsStore::createKey(const QString& key)
{
    const QString path = checkedKey(key, m_filePath);
    modify(m_filePath, [&](Document& doc) {
        // Returning false avoids rewriting the file for a key that already has an entry.
        if (findKey(doc, path))
            return false;
        ensureKey(doc, path);
        return true;
    });
}

void SettingsStore::setValue(const QString& key, const QString& name, const Value& value)
{
    const QString path = checkedKey(key, m_filePath);
    modify(m_filePath, [&](Document& doc) {
        // A key added here has no values yet, so the search finds nothing and the function goes on
        // to report a change; a new key is never lost through the equal-value exit.
        KeyEntry& k = ensureKey(doc, path);
        for (auto& [n, v] : k.values) {
            if (sameName(n, name)) {
                if (v == value)
                    return false; // equal value: leave the file alone
                // Only the value is replaced; the name keeps the spelling it was first stored
                // with.
                v = value;
                return true;
            }
        }
        k.values.emplace_back(name, value);
        return true;
    });
}

void SettingsStore::setValues(const QList<Change>& changes)
{
    // Every key is checked before the file is touched, so one empty key raises an error with
    // nothing stored.
    QStringList paths;
    for (const Change& c : changes)
        paths << checkedKey(c.key, m_filePath);
    if (changes.isEmpty())
        return;
    // The whole list shares one lock and one commit, so it is stored together or not at all.
    // Changes apply in order, and the later of two for the same name wins.
    modify(m_filePath, [&](Document& doc) {
        bool changed = false;
        for (qsizetype i = 0; i < changes.size(); ++i) {
            KeyEntry& k = ensureKey(doc, paths[i]);
            bool found = false;
            for (auto& [n, v] : k.values) {
                if (sameName(n, changes[i].name)) {
                    found = true;
                    if (v != changes[i].value) {
                        v = changes[i].value;
                        changed = true;
                    }
                    break;
                }
            }
            if (!found) {
                k.values.emplace_back(changes[i].name, changes[i].value);
                changed = true;
            }
        }
        return changed;
    });
}

bool SettingsStore::deleteValue(const QString& key, const QString& name)
{
    const QString path = checkedKey(key, m_filePath);
    // Looking first, without the lock, means that deleting an absent value creates no folder or
    // lock file. A damaged file also ends here with false, as its lookup finds nothing.
    if (!value(path, name))
        return false;
    return modify(m_filePath, [&](Document& doc) {
        // Searched again under the lock, since another program may have removed the key after the
        // first look. The key itself stays, even when its last value goes.
        KeyEntry* k = findKey(doc, path);
        if (!k)
            return false;
        return std::erase_if(k->values, [&](const auto& v) { return sameName(v.first, name); }) > 0;
    });
}

bool SettingsStore::deleteKey(const QString& key)
{
    const QString path = checkedKey(key, m_filePath);
    if (!keyExists(path))
        return false;
    return modify(m_filePath, [&](Document& doc) {
        // Removes the key with everything below it, and also works for a parent that has no entry
        // of its own.
        return std::erase_if(doc.keys, [&](const KeyEntry& k) { return sameName(k.path, path) || isBelow(k.path, path); })
               > 0;
    });
}

} // namespace registry
