/*
 * Imitates registry keys over the settings stores and forwards process runs and system error texts
 * to the win32 layer. Opening a key resolves the parent handle, joins the paths, checks access and
 * enters a new handle in a process-wide table; reads and writes look the handle up there again and
 * go to the store it names. A handle stays in the table until CloseRegKey removes it. The table
 * has no lock.
 */
#include "data/modWin32.h"

#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/process.h"
#include "platform/win32/syserror.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <optional>

namespace PelmoraData {

namespace {

// Holds the full path and its own access flag, so a handle goes on working after the parent it was
// opened from is closed.
struct Handle {
    bool user = false; // the per-user store, else the machine store
    QString path;      // key path within the store
    bool write = false;
};

struct HandleTable {
    std::map<RegKey, Handle> open;
    RegKey next = 1;
    std::function<bool(const QString&)> writeCheck;
};

HandleTable& table()
{
    static HandleTable t;
    return t;
}

registry::SettingsStore storeOf(const Handle& h)
{
    return h.user ? registry::SettingsStore::user() : registry::SettingsStore::machine();
}

// The file can be replaced when it (if present) and the nearest existing folder are writable.
bool fileReplaceable(const QString& file)
{
    const QFileInfo fi(file);
    if (fi.exists() && !fi.isWritable())
        return false;
    QDir dir = fi.absoluteDir();
    // Climbs to the nearest existing folder: for /a/b/c.ini with only /a present, /a decides. The
    // root test ends the loop when no folder on the way exists.
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.absolutePath()).absolutePath());
    return QFileInfo(dir.absolutePath()).isWritable();
}

// Asked at each opening for write, each creation and each write, so a changed file permission
// takes effect on handles already open. An installed check replaces the file system test entirely.
bool canWrite(const Handle& h)
{
    const QString file = storeOf(h).filePath();
    if (table().writeCheck)
        return table().writeCheck(file);
    return fileReplaceable(file);
}

// The two predefined roots are answered here and never enter the table; they count as writable,
// which leaves the decision below them to canWrite. Closed or unknown numbers, 0 included, give
// nothing.
std::optional<Handle> resolve(RegKey key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return Handle{false, QString(), true};
    if (key == HKEY_CURRENT_USER)
        return Handle{true, QString(), true};
    auto it = table().open.find(key);
    if (it == table().open.end())
        return std::nullopt;
    return it->second;
}

QString joinPath(const QString& parent, const QString& sub)
{
    // An empty side adds no backslash, so a key directly below a root gets a path without a
    // leading separator.
    if (parent.isEmpty())
        return sub;
    if (sub.isEmpty())
        return parent;
    return parent + QLatin1Char('\\') + sub;
}

RegKey addHandle(Handle h)
{
    HandleTable& t = table();
    // Skips 0, which means no handle, the upper half where the predefined roots lie, and numbers
    // still in use. After 0x7FFFFFFF is handed out, the search starts again at 1.
    while (t.next == 0 || t.next >= 0x80000000u || t.open.count(t.next))
        t.next = t.next >= 0x7FFFFFFFu ? 1 : t.next + 1;
    const RegKey key = t.next++;
    t.open.emplace(key, std::move(h));
    return key;
}

RegKey openKey(RegKey root, const QString& subKey, bool write, bool create)
{
    const std::optional<Handle> parent = resolve(root);
    if (!parent)
        return 0;
    Handle h{parent->user, joinPath(parent->path, subKey), write};
    // Write access only below a key that has it, and only where the file can be replaced.
    if (write && (!parent->write || !canWrite(h)))
        return 0;
    registry::SettingsStore store = storeOf(h);
    if (!store.keyExists(h.path)) {
        // Creating a missing key changes the file, so it needs write access even when the handle
        // is wanted for reading only. The parent's flag is tested because h.write is false in that
        // case.
        if (!create || !parent->write || !canWrite(h))
            return 0;
        try {
            store.createKey(h.path);
        } catch (const com::ComError&) {
            return 0;
        }
    }
    return addHandle(std::move(h));
}

[[noreturn]] void raiseRegistry(const QString& source, const QString& text)
{
    throw com::ComError(kWin32RegistryError, source, text);
}

} // namespace

void SetRegistryWriteCheck(std::function<bool(const QString& file)> check)
{
    table().writeCheck = std::move(check);
}

RegKey CreateRegKey(RegKey Root, const QString& SubKey, bool Write)
{
    return openKey(Root, SubKey, Write, true);
}

RegKey OpenRegKey(RegKey Root, const QString& SubKey, bool Write)
{
    return openKey(Root, SubKey, Write, false);
}

void CloseRegKey(RegKey& Key)
{
    // Erasing an unknown number does nothing, so closing 0 is allowed. Other copies of a closed
    // number no longer resolve, until the counter comes round and gives it out again.
    table().open.erase(Key);
    Key = 0;
}

bool RegKeyWritable(RegKey Key)
{
    // Looks in the table rather than calling resolve, so the predefined roots themselves answer
    // false.
    auto it = table().open.find(Key);
    return it != table().open.end() && it->second.write;
}

QString ReadRegString(RegKey Key, const QString& Name)
{
    const std::optional<Handle> h = resolve(Key);
    if (!h)
        return QString();
    const std::optional<registry::Value> v = storeOf(*h).value(h->path, Name);
    if (!v || (v->type != registry::ValueType::String && v->type != registry::ValueType::ExpandString))
        return QString();
    return registry::expandEnvironment(v->text);
}

int32_t ReadRegLong(RegKey Key, const QString& Name)
{
    const std::optional<Handle> h = resolve(Key);
    if (!h)
        return 0;
    const std::optional<registry::Value> v = storeOf(*h).value(h->path, Name);
    // A stored 0 and a missing value look alike here; ReadRegValue tells them apart, giving Empty
    // for the missing one.
    return v && v->type == registry::ValueType::DWord ? v->dword : 0;
}

com::Variant ReadRegValue(RegKey Key, const QString& Name)
{
    const std::optional<Handle> h = resolve(Key);
    if (!h)
        return com::Variant();
    const std::optional<registry::Value> v = storeOf(*h).value(h->path, Name);
    if (!v)
        return com::Variant();
    switch (v->type) {
    case registry::ValueType::String:
    case registry::ValueType::ExpandString:
        // Goes through ReadRegString to get the environment references expanded.
        return com::Variant(ReadRegString(Key, Name));
    case registry::ValueType::DWord:
        return com::Variant(ReadRegLong(Key, Name));
    case registry::ValueType::Binary:
        break;
    }
    return com::Variant();
}

// Start with Index 0 and call until false: with two values the calls leave Index at 1, then 2, and
// the third returns false. The names are listed anew on each call, so adding or removing values in
// between can shift the positions.
bool EnumRegValue(RegKey Key, QString& Name, com::Variant& Value, int32_t& Index)
{
    const std::optional<Handle> h = resolve(Key);
    if (!h || Index < 0)
        return false;
    const registry::SettingsStore store = storeOf(*h);
    const QStringList names = store.valueNames(h->path);
    if (Index >= names.size())
        return false;
    Name = names.at(Index);
    const std::optional<registry::Value> v = store.value(h->path, Name);
    if (!v)
        return false; // the file changed between the two reads
    switch (v->type) {
    case registry::ValueType::String:
    case registry::ValueType::ExpandString:
        Value = com::Variant(ReadRegString(Key, Name));
        break;
    case registry::ValueType::DWord:
        Value = com::Variant(v->dword);
        break;
    default:
        // Name is already set here but Index is not advanced, so a caller that wants to go on past
        // this value must raise Index itself.
        raiseRegistry(QStringLiteral("Win32"), QStringLiteral("Bad registry data type"));
    }
    ++Index;
    return true;
}

void WriteRegValueChecked(RegKey Key, const QString& Name, const com::Variant& Value)
{
    registry::Value value;
    // The kind is checked before the key, so an unsupported value raises the type error even when
    // the key is not open.
    switch (Value.type()) {
    case com::VarType::Integer:
        value = registry::Value::number(Value.integerValue());
        break;
    case com::VarType::Long:
        value = registry::Value::number(Value.longValue());
        break;
    case com::VarType::String:
        value = registry::Value::string(Value.stringValue());
        break;
    default:
        raiseRegistry(QStringLiteral("Win32"), QStringLiteral("Bad registry data type"));
    }
    const std::optional<Handle> h = resolve(Key);
    // The empty path belongs to a predefined root itself: values can be written to keys below it,
    // not to the root.
    if (!h || h->path.isEmpty())
        raiseRegistry(QStringLiteral("Win32"), QStringLiteral("The registry key is not open."));
    if (!h->write || !canWrite(*h))
        raiseRegistry(QStringLiteral("Win32"),
                      QStringLiteral("No write access to %1 in %2.").arg(h->path, storeOf(*h).filePath()));
    storeOf(*h).setValue(h->path, Name, value); // raises with the store's reason
}

bool WriteRegValue(RegKey Key, const QString& Name, const com::Variant& Value)
{
    // Checked outside the try block, because the same error raised by WriteRegValueChecked would
    // be caught below and turned into false.
    switch (Value.type()) {
    case com::VarType::Integer:
    case com::VarType::Long:
    case com::VarType::String:
        break;
    default:
        raiseRegistry(QStringLiteral("Win32"), QStringLiteral("Bad registry data type"));
    }
    try {
        WriteRegValueChecked(Key, Name, Value);
        return true;
    } catch (const com::ComError& e) {
        WriteLog(1, QStringLiteral("ERROR: Registry value %1 not written: %2").arg(Name, e.description()));
        return false;
    }
}

QStringList SplitCommandLine(const QString& CommandLine)
{
    return win32::splitCommandLine(CommandLine);
}

int32_t RunAndWait(const QString& Application, const QString& Directory, const QString& CommandLine,
                   int32_t TimeoutMs)
{
    win32::ProcessOptions options;
    options.program = Application;
    // CommandLine holds the arguments alone, without the program's name; each part is passed on as
    // a separate argument.
    options.arguments = SplitCommandLine(CommandLine);
    options.workingDirectory = Directory;
    // For zero or a negative timeout the default in ProcessOptions stays in force.
    if (TimeoutMs > 0)
        options.timeoutMs = TimeoutMs;
    return win32::runProcess(options).exitCode;
}

// Declared as not returning, so raiseSystemError has to throw for every code, 0 included.
void RaiseWin32Error(int32_t Code)
{
    win32::raiseSystemError(Code);
}

QString Win32ErrorText(int32_t Code)
{
    return win32::systemErrorText(Code);
}

} // namespace PelmoraData
