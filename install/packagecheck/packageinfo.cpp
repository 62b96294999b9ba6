/*
 * Checks files, modules and registry values against a script and writes a report. ReadInputFile
 * feeds the lines in order to ReadInputLine, which splits them into tokens and hands them to
 * AddFile, AddModule or AddReg; each of these appends one Entity to m_entities holding its report
 * lines and whether its test passed. ReportLines and WriteOutputFile read that list, so the checks
 * must run first. Return codes tell whether a call worked, while Integrity tells whether a
 * required check held: a failed check still returns S_OK.
 */
#include "install/packagecheck/trennic.h"

#include "platform/registry/settingsstore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <limits>

namespace trennic {

namespace {

constexpr int kFile = 1;
constexpr int kModule = 2;
constexpr int kSetting = 3;
// Limits count UTF-16 bytes with the closing zero: 2048 bytes hold a text of 1023 characters,
// since (1023 + 1) * 2 = 2048, and 1024 bytes hold 511.
constexpr qsizetype kRegBufferBytes = 2048;
constexpr qsizetype kNameBufferBytes = 1024;
constexpr int kWidth = 80;

const QString kFailure = QStringLiteral("*** FAILURE! ***");
const QString kSuccess = QStringLiteral("Success.");

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// ModuleInfo::GetValue answers just FileVersion and ProductVersion, so the other entries are
// reported with an empty value.
const char* const kVersionEntries[] = {"CompanyName",      "FileDescription", "FileVersion", "InternalName",
                                       "LegalCopyright",   "OriginalFilename", "ProductName", "ProductVersion",
                                       "Comments",         "LegalTrademarks", "PrivateBuild", "SpecialBuild"};

// Appends the facts of a file, or one line when info is null. A line with an empty separator is a
// heading, which ReportLines prints as it stands and leaves out of the column width.
void fileBlock(std::vector<PackageInfo::Line>& lines, const std::shared_ptr<FileInfo>& info)
{
    if (!info) {
        lines.push_back({QStringLiteral("*** No file! ***"), QString(), QString()});
        return;
    }
    const QString sep = QStringLiteral(": ");
    // A getter that has nothing to tell leaves its text empty, so an unrecorded creation time
    // prints as a blank value.
    QString name, size, created, modified, accessed, text;
    uint32_t attributes = 0;
    info->GetFileName(&name);
    info->GetFileSize(&size);
    info->GetFileTimeCreate(&created);
    info->GetFileTimeModify(&modified);
    info->GetFileTimeAccess(&accessed);
    info->GetFileAttributes(&attributes);
    info->GetFileAttributesText(&text);
    lines.push_back({QStringLiteral("--- File-information: ---"), QString(), QString()});
    lines.push_back({QStringLiteral("File"), sep, name});
    lines.push_back({QStringLiteral("Size"), sep, size + QStringLiteral(" bytes")});
    lines.push_back({QStringLiteral("Creation"), sep, created});
    lines.push_back({QStringLiteral("Modification"), sep, modified});
    lines.push_back({QStringLiteral("Access"), sep, accessed});
    lines.push_back({QStringLiteral("Attributes"), sep,
                     QStringLiteral("0x%1 (%2)").arg(attributes, 8, 16, QLatin1Char('0')).arg(text)});
}

// Records the outcome of a required check: sets e.passed and adds the test lines. The parts of
// test are joined with line ends, which ReportLines splits again and aligns under the first.
// Without required the entity keeps its initial state.
void testBlock(PackageInfo::Entity& e, bool required, const QStringList& test, bool passed)
{
    if (!required)
        return;
    e.passed = passed;
    e.lines.push_back({QStringLiteral("--- Test-information: ---"), QString(), QString()});
    e.lines.push_back({QStringLiteral("Integrity test"), QStringLiteral(": "), test.join(QLatin1Char('\n'))});
}

// Splits "ROOT\key\path\value" into the store, key and value name.
struct RegPath {
    std::optional<registry::SettingsStore> store;
    QString key;
    QString value;
};

// For HKEY_LOCAL_MACHINE\SOFTWARE\X\Ver the rest after the root is \SOFTWARE\X\Ver with its last
// backslash at 11, so the key is SOFTWARE\X and the value Ver. A path ending in a backslash gives
// an empty value name.
RegPath splitPath(const QString& full)
{
    static const char* const roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                        "HKEY_USERS", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    RegPath p;
    for (const char* root : roots) {
        const QString r = QString::fromLatin1(root);
        if (!full.startsWith(r))
            continue;
        const QString rest = full.mid(r.size());
        if (!rest.startsWith(QLatin1Char('\\')))
            return p;
        const qsizetype last = rest.lastIndexOf(QLatin1Char('\\'));
        p.key = rest.mid(1, last - 1);
        p.value = rest.mid(last + 1);
        // Two roots lead to a store; the others are recognised but read as not found.
        if (r == QStringLiteral("HKEY_LOCAL_MACHINE"))
            p.store = registry::SettingsStore::machine();
        else if (r == QStringLiteral("HKEY_CURRENT_USER"))
            p.store = registry::SettingsStore::user();
        return p;
    }
    return p;
}

// Low byte first, with two zero bytes at the end: A becomes 41 00 00 00.
QByteArray utf16WithNul(const QString& s)
{
    QByteArray out;
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append('\0').append('\0');
    return out;
}

} // namespace

// Reads one value as text. Kind 0 wants a number, 1 a text, and other kinds take the raw bytes of
// whatever type is stored. found is set at the very end, so each early return means not found, be
// it a missing value, a wrong type or one too long for the buffer.
RegRead ReadRegistry(const QString& fullPath, int kind)
{
    RegRead r;
    const RegPath p = splitPath(fullPath);
    if (!p.store)
        return r;
    const std::optional<registry::Value> v = p.store->value(p.key, p.value);
    if (!v)
        return r;
    using registry::ValueType;
    switch (kind) {
    case 0:
        if (v->type != ValueType::DWord)
            return r;
        r.text = QString::number(v->dword);
        break;
    case 1:
        if (v->type != ValueType::String && v->type != ValueType::ExpandString)
            return r;
        if ((v->text.size() + 1) * 2 > kRegBufferBytes)
            return r;
        r.text = v->text;
        break;
    default: {
        if (v->type == ValueType::DWord) {
            // Low byte first on any machine: 0x01020304 gives 04 03 02 01.
            const uint32_t n = static_cast<uint32_t>(v->dword);
            for (int i = 0; i < 4; ++i)
                r.bytes.append(char((n >> (8 * i)) & 0xFF));
        } else if (v->type == ValueType::Binary) {
            r.bytes = v->bytes;
        } else {
            r.bytes = utf16WithNul(v->text);
        }
        if (r.bytes.size() > kRegBufferBytes)
            return RegRead{};
        QStringList hex;
        for (const char b : r.bytes)
            hex << QStringLiteral("%1").arg(static_cast<uint8_t>(b), 2, 16, QLatin1Char('0'));
        r.text = hex.join(QLatin1Char(' '));
        break;
    }
    }
    r.found = true;
    return r;
}

// Keeps digits and the separators blank, comma and point: "v1, 2b" becomes "1, 2".
QString FilterVersionText(const QString& version)
{
    QString out;
    for (const QChar c : version)
        if (c.isDigit() || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.'))
            out += c;
    return out;
}

namespace {

// The numbers of a version text; each read as a 64-bit value (longer digit runs saturate).
std::vector<qulonglong> versionNumbers(const QString& version)
{
    std::vector<qulonglong> out;
    const QStringList parts =
        FilterVersionText(version).split(QRegularExpression(QStringLiteral("[ ,.]")), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const qulonglong n = p.toULongLong(&ok);
        out.push_back(ok ? n : std::numeric_limits<qulonglong>::max());
    }
    return out;
}

} // namespace

QString VersionKey(const QString& version)
{
    QString out;
    for (const qulonglong n : versionNumbers(version))
        out += QStringLiteral("%1 ").arg(n, 8, 10, QLatin1Char('0'));
    return out;
}

// Number by number, a version that ends first being the lower: for numbers of up to eight digits
// the same order as comparing the zero-padded texts, and by value for longer ones.
int CompareVersions(const QString& current, const QString& expected)
{
    const std::vector<qulonglong> a = versionNumbers(current);
    const std::vector<qulonglong> b = versionNumbers(expected);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // All shared numbers are equal, so the length decides: 1.2 is lower than 1.2.0 and does not
    // satisfy it as a minimum.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Splits at blanks and tabs; a token that starts with a single or double quote runs to the next
// quote of the same kind, so FILE 'a b.txt' R gives FILE, a b.txt and R. The other kind of quote
// may stand inside. An empty pair of quotes gives an empty token, which keeps the later tokens in
// place.
QStringList ScriptTokens(const QString& line)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
            ++i;
        if (i >= n)
            break;
        const QChar c = line.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = line.indexOf(c, i + 1);
            // An unclosed quote ends the splitting; the tokens found so far are kept.
            if (close < 0)
                break;
            out << line.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const qsizetype start = i;
            while (i < n && line.at(i) != QLatin1Char(' ') && line.at(i) != QLatin1Char('\t'))
                ++i;
            out << line.mid(start, i - start);
        }
    }
    return out;
}

// Each row shows the offset, 12 bytes in hex and the same bytes as characters, 6 + 35 + 2 + 12 =
// 55 columns. That just fits beside the 25 columns of the binary value's label in the 80 column
// report, so a wider row would be wrapped by ReportLines.
QStringList BinaryDump(const QByteArray& bytes)
{
    QStringList rows;
    for (qsizetype at = 0; at < bytes.size(); at += 12) {
        QString row = QStringLiteral("%1  ").arg(at, 4, 16, QLatin1Char('0'));
        QStringList hex;
        QString chars;
        for (int i = 0; i < 12; ++i) {
            if (at + i < bytes.size()) {
                const uint8_t b = static_cast<uint8_t>(bytes.at(at + i));
                hex << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
                chars += (b >= 0x20 && b <= 0x7E) ? QChar(b) : QLatin1Char('.');
            } else {
                hex << QStringLiteral("  ");
                chars += QLatin1Char(' ');
            }
        }
        rows << row + hex.join(QLatin1Char(' ')) + QStringLiteral("  ") + chars;
    }
    return rows;
}

PackageInfo::PackageInfo() = default;
PackageInfo::~PackageInfo() = default;

// Checks that a file exists and, if asked, that its creation time matches. A missing file is still
// recorded, and S_OK says just that the entity was added; *Integrity turns 0 when a required check
// fails.
int32_t PackageInfo::AddFile(const QString& Source, const QString& FileName, int32_t Required,
                             const QString& ExpectedCreationTime, int32_t* Integrity)
{
    if (!Integrity)
        return E_INVALIDARG;
    *Integrity = 1;
    auto info = std::make_shared<FileInfo>();
    if (info->SetFileName(FileName) != S_OK)
        info.reset();
    Entity e;
    e.kind = kFile;
    e.source = Source;
    const QString sep = QStringLiteral(": ");
    e.lines.push_back({QStringLiteral("Source"), sep, Source});
    e.lines.push_back({QStringLiteral("File"), sep, FileName});
    fileBlock(e.lines, info);
    if (Required) {
        if (!info) {
            testBlock(e, true, {kFailure, QStringLiteral("The file is required to exist, but it does *not* exist!")}, false);
        } else if (ExpectedCreationTime.isEmpty()) {
            testBlock(e, true, {kSuccess, QStringLiteral("The file is required to exist.")}, true);
        } else {
            QString current;
            info->GetFileTimeCreate(&current);
            // The expected text must have TimeText's form, local time to the millisecond. A
            // creation time the file system did not record leaves current empty, so the check
            // fails.
            const bool same = current == ExpectedCreationTime;
            testBlock(e, true,
                      {same ? kSuccess : kFailure,
                       QStringLiteral("Expected creation time: ") + quoted(ExpectedCreationTime) + QStringLiteral(" (exact)"),
                       QStringLiteral("Current creation time:  ") + quoted(current)},
                      same);
        }
    }
    *Integrity = e.passed ? 1 : 0;
    m_entities.push_back(std::move(e));
    return S_OK;
}

// Looks the module up as a library, then reports on the file found. info and module are dropped
// separately, so the tests below can tell a missing file from a file without a version.
int32_t PackageInfo::AddModule(const QString& Source, const QString& ModuleName, int32_t Required,
                               const QString& ExpectedVersion, int32_t* Integrity)
{
    if (!Integrity)
        return E_INVALIDARG;
    *Integrity = 1;
    auto module = std::make_shared<ModuleInfo>();
    auto info = std::make_shared<FileInfo>();
    if (module->SetModuleName(ModuleName) != S_OK)
        module.reset();
    // When the library search fails, the name itself is tried as a file path; such a file exists
    // but has no version.
    QString file = ModuleName;
    if (module)
        module->GetFileName(&file);
    if (info->SetFileName(file) != S_OK) {
        info.reset();
        module.reset();
    }
    Entity e;
    e.kind = kModule;
    e.source = Source;
    const QString sep = QStringLiteral(": ");
    e.lines.push_back({QStringLiteral("Source"), sep, Source});
    e.lines.push_back({QStringLiteral("Module"), sep, ModuleName});
    fileBlock(e.lines, info);
    e.lines.push_back({QStringLiteral("--- Version-information: ---"), QString(), QString()});
    QString version;
    if (module && module->GetValue(QStringLiteral("FileVersion"), &version) == S_OK) {
        for (const char* entry : kVersionEntries) {
            // New for each entry, or an unanswered one would repeat the value before it.
            QString value;
            module->GetValue(QString::fromLatin1(entry), &value);
            e.lines.push_back({QString::fromLatin1(entry), sep, value});
        }
    } else {
        // Dropped here, so !module below also covers a library whose version could not be read.
        module.reset();
        e.lines.push_back({QStringLiteral("*** No version-info! ***"), QString(), QString()});
    }
    if (Required) {
        const QString expectedLine =
            QStringLiteral("Expected version: ") + quoted(ExpectedVersion) + QStringLiteral(" (at least)");
        // The order matters: existence comes first, an empty expectation asks for nothing more,
        // and the version is compared last, once there is one. Version 2.0.1 meets an expected
        // 1.9.9 because 2 > 1.
        if (!info) {
            testBlock(e, true, {kFailure, QStringLiteral("The file is required to exist, but it does *not* exist!")}, false);
        } else if (ExpectedVersion.isEmpty()) {
            testBlock(e, true, {kSuccess, QStringLiteral("The file is required to exist.")}, true);
        } else if (!module) {
            testBlock(e, true, {kFailure, expectedLine, QStringLiteral("Current version:  Version information absent!")},
                      false);
        } else {
            const bool enough = CompareVersions(version, ExpectedVersion) >= 0;
            testBlock(e, true,
                      {enough ? kSuccess : kFailure, expectedLine, QStringLiteral("Current version:  ") + quoted(version)},
                      enough);
        }
    }
    *Integrity = e.passed ? 1 : 0;
    m_entities.push_back(std::move(e));
    return S_OK;
}

int32_t PackageInfo::AddReg(RegKind kind, const QString& Source, const QString& RegEntry, int32_t Required,
                            const QString& ExpectedValue, int32_t* Integrity)
{
    if (!Integrity)
        return E_INVALIDARG;
    *Integrity = 1;
    const RegRead read = ReadRegistry(RegEntry, kind == RegKind::Number ? 0 : kind == RegKind::Text ? 1 : 2);
    Entity e;
    e.kind = kSetting;
    e.source = Source;
    const QString sep = QStringLiteral(": ");
    e.lines.push_back({QStringLiteral("Source"), sep, Source});
    e.lines.push_back({QStringLiteral("Registry entry"), sep, RegEntry});
    e.lines.push_back({QStringLiteral("--- Registry-information: ---"), QString(), QString()});
    if (read.found) {
        e.lines.push_back({QStringLiteral("Registry value"), sep, read.text});
        if (kind == RegKind::Binary && !read.bytes.isEmpty())
            e.lines.push_back({QStringLiteral("Registry value (binary)"), sep, BinaryDump(read.bytes).join('\n')});
    } else {
        e.lines.push_back({QStringLiteral("*** No value! ***"), QString(), QString()});
    }
    if (Required) {
        if (!read.found) {
            testBlock(e, true, {kFailure, QStringLiteral("The value is required to exist, but it does *not* exist!")},
                      false);
        } else if (ExpectedValue.isEmpty()) {
            testBlock(e, true, {kSuccess, QStringLiteral("The value is required to exist.")}, true);
        } else {
            // Compares texts, so the expectation must be written as ReadRegistry writes it: a
            // number in decimal, bytes as lower-case pairs such as 0a ff.
            const bool same = read.text == ExpectedValue;
            testBlock(e, true,
                      {same ? kSuccess : kFailure,
                       QStringLiteral("Expected value: ") + quoted(ExpectedValue) + QStringLiteral(" (exact)"),
                       QStringLiteral("Current value:  ") + quoted(read.text)},
                      same);
        }
    }
    *Integrity = e.passed ? 1 : 0;
    m_entities.push_back(std::move(e));
    return S_OK;
}

int32_t PackageInfo::AddRegValue(const QString& Source, const QString& RegEntry, int32_t Required,
                                 const QString& ExpectedValue, int32_t* Integrity)
{
    return AddReg(RegKind::Number, Source, RegEntry, Required, ExpectedValue, Integrity);
}

int32_t PackageInfo::AddRegString(const QString& Source, const QString& RegEntry, int32_t Required,
                                  const QString& ExpectedValue, int32_t* Integrity)
{
    return AddReg(RegKind::Text, Source, RegEntry, Required, ExpectedValue, Integrity);
}

int32_t PackageInfo::AddRegBinary(const QString& Source, const QString& RegEntry, int32_t Required,
                                  const QString& ExpectedValue, int32_t* Integrity)
{
    return AddReg(RegKind::Binary, Source, RegEntry, Required, ExpectedValue, Integrity);
}

// Adds a failed entity for a REG_FILE or REG_MODULE line whose setting does not give a usable
// name. Name is then the registry path, as there is no file name to show.
void PackageInfo::AddMissing(int kind, const QString& Source, const QString& Name, int32_t* Integrity)
{
    Entity e;
    e.kind = kind;
    e.source = Source;
    const QString sep = QStringLiteral(": ");
    e.lines.push_back({QStringLiteral("Source"), sep, Source});
    e.lines.push_back({kind == kModule ? QStringLiteral("Module") : QStringLiteral("File"), sep, Name});
    fileBlock(e.lines, nullptr);
    testBlock(e, true, {kFailure, QStringLiteral("The file is required to exist, but it does *not* exist!")}, false);
    if (Integrity)
        *Integrity = 0;
    m_entities.push_back(std::move(e));
}

// Handles one script line: keyword, target, an optional REQUIRED or R, and an optional
// expectation. S_FALSE means an unknown keyword; blank lines, remarks and a keyword without a
// target give S_OK and add nothing.
int32_t PackageInfo::ReadInputLine(uint32_t Origin, const QString& Line, int32_t* Integrity)
{
    if (!Integrity)
        return E_INVALIDARG;
    *Integrity = 1;
    const QString trimmed = Line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("//")) || trimmed.startsWith(QStringLiteral("==")) ||
        trimmed.startsWith(QStringLiteral("REM")))
        return S_OK;
    const QStringList t = ScriptTokens(Line);
    if (t.isEmpty())
        return S_OK;
    static const QStringList keywords{QStringLiteral("FILE"), QStringLiteral("MODULE"), QStringLiteral("REG_FILE"),
                                      QStringLiteral("REG_MODULE"), QStringLiteral("REGV"), QStringLiteral("REGS"),
                                      QStringLiteral("REGB")};
    const QString& keyword = t.at(0);
    if (!keywords.contains(keyword))
        return S_FALSE;
    if (t.size() < 2)
        return S_OK;
    const QString source = QStringLiteral("(%1): >>").arg(Origin) + Line + QStringLiteral("<<");
    // Another word in third place makes the check optional, and then its expectation is ignored
    // too.
    const bool required = t.size() >= 3 && (t.at(2) == QStringLiteral("REQUIRED") || t.at(2) == QStringLiteral("R"));
    const QString expected = required && t.size() >= 4 ? t.at(3) : QString();
    QString target = t.at(1);
    if (keyword == QStringLiteral("REG_FILE") || keyword == QStringLiteral("REG_MODULE")) {
        const RegRead name = ReadRegistry(target, 1);
        const int kind = keyword == QStringLiteral("REG_FILE") ? kFile : kModule;
        if (!name.found || (name.text.size() + 1) * 2 > kNameBufferBytes) {
            // A required check whose setting is gone fails instead of passing unseen.
            if (required)
                AddMissing(kind, source, target, Integrity);
            return S_OK;
        }
        target = name.text;
        return kind == kFile ? AddFile(source, target, required, expected, Integrity)
                             : AddModule(source, target, required, expected, Integrity);
    }
    if (keyword == QStringLiteral("FILE"))
        return AddFile(source, target, required, expected, Integrity);
    if (keyword == QStringLiteral("MODULE"))
        return AddModule(source, target, required, expected, Integrity);
    if (keyword == QStringLiteral("REGV"))
        return AddRegValue(source, target, required, expected, Integrity);
    if (keyword == QStringLiteral("REGS"))
        return AddRegString(source, target, required, expected, Integrity);
    return AddRegBinary(source, target, required, expected, Integrity);
}

// Stops at the first line with an unknown keyword. The entities of the lines before it stay in the
// list, and *Integrity then covers those lines alone, so the return code has to be looked at
// first.
int32_t PackageInfo::ReadInputFile(const QString& FileName, int32_t* Integrity)
{
    if (!Integrity)
        return E_INVALIDARG;
    *Integrity = 1;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return S_FALSE;
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    uint32_t origin = 0;
    for (QByteArray& raw : lines) {
        ++origin;
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Separate for each line, because ReadInputLine starts by setting its output to 1 and
        // would wipe out an earlier failure.
        int32_t lineIntegrity = 1;
        if (ReadInputLine(origin, QString::fromUtf8(raw), &lineIntegrity) == S_FALSE)
            return S_FALSE;
        if (lineIntegrity == 0)
            *Integrity = 0;
    }
    return S_OK;
}

// Builds the report: the overall result, a list of failed entities if there are some, then a block
// for each entity. With no entities the result reads as success.
QStringList PackageInfo::ReportLines() const
{
    QStringList out{QStringLiteral("Begin: Trennic."), QString()};
    bool all = true;
    for (const Entity& e : m_entities)
        all = all && e.passed;
    if (all) {
        out << QStringLiteral("Integrity test: Success.");
    } else {
        out << QStringLiteral("Integrity test: *** FAILURE! ***");
        out << QString(16, QLatin1Char(' ')) + QStringLiteral("For details, see below!");
    }
    out << QString();
    if (!all) {
        // Uses the index the blocks below carry, so a failed entry can be found by its number.
        for (size_t i = 0; i < m_entities.size(); ++i)
            if (!m_entities[i].passed)
                out << QStringLiteral("Entity %1: ").arg(i, 3) + m_entities[i].source;
        out << QString();
    }
    for (size_t i = 0; i < m_entities.size(); ++i) {
        const Entity& e = m_entities[i];
        QString head = QStringLiteral("*** Entity #%1: ").arg(i);
        if (head.size() < kWidth)
            head += QString(kWidth - head.size(), QLatin1Char('*'));
        out << head;
        int w = 0;
        for (const Line& l : e.lines)
            if (!l.separator.isEmpty())
                w = std::max(w, static_cast<int>(l.label.size() + l.separator.size()));
        const int room = kWidth - w;
        for (const Line& l : e.lines) {
            if (l.separator.isEmpty()) {
                out << l.label;
                continue;
            }
            QStringList pieces;
            for (const QString& part : l.value.split(QLatin1Char('\n'))) {
                // With room at 0 or below the loop further down would never advance, so such a
                // part stays whole.
                if (room <= 0 || part.size() <= room) {
                    pieces << part;
                    continue;
                }
                // Cuts at fixed widths, not at words: with room 64, 150 characters become 64, 64
                // and 22.
                for (qsizetype at = 0; at < part.size(); at += room)
                    pieces << part.mid(at, room);
            }
            const QString label = (l.label + l.separator).leftJustified(w, QLatin1Char(' '));
            out << label + pieces.value(0);
            for (qsizetype k = 1; k < pieces.size(); ++k)
                out << QString(w, QLatin1Char(' ')) + pieces.at(k);
        }
        out << QString(kWidth, QLatin1Char('*'));
        out << QString();
    }
    out << QStringLiteral("End: Trennic.");
    return out;
}

// Writes the report and answers the overall result. S_FALSE leaves *Integrity at 1 and means there
// was nothing to report or the file could not be written.
int32_t PackageInfo::WriteOutputFile(const QString& FileName, int32_t* Integrity)
{
    if (!Integrity)
        return E_INVALIDARG;
    *Integrity = 1;
    if (m_entities.empty())
        return S_FALSE;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // existing report as it was.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return S_FALSE;
    f.write((ReportLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    // commit() also fails after an earlier write error, which is why write() needs no check of its
    // own.
    if (!f.commit())
        return S_FALSE;
    bool all = true;
    for (const Entity& e : m_entities)
        all = all && e.passed;
    *Integrity = all ? 1 : 0;
    return S_OK;
}

} // namespace trennic
