/*
 * Maps programmatic and class identifiers to factories and, on a miss, loads a shared library that
 * can register more of them. Creation looks an identifier up, falls back to loading the module
 * named before its first dot, then looks again, because the module's exported function registers
 * into the same registry. Entries and loaded module names live in one process-wide instance.
 */
#include "platform/com/classregistry.h"

#include "platform/com/comerror.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <unistd.h>

namespace com {

ClassRegistry& ClassRegistry::instance()
{
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const QString& progId, const QString& clsid, Factory factory)
{
    for (Entry& e : m_entries) {
        // Empty identifiers are not compared; otherwise two classes registered without a class
        // identifier would replace each other. A match on either identifier overwrites the whole
        // entry, so the old partner identifier goes too.
        if ((!progId.isEmpty() && e.progId.compare(progId, Qt::CaseInsensitive) == 0) ||
            (!clsid.isEmpty() && e.clsid.compare(clsid, Qt::CaseInsensitive) == 0)) {
            e = Entry{progId, clsid, std::move(factory)};
            return;
        }
    }
    m_entries.push_back(Entry{progId, clsid, std::move(factory)});
}

const ClassRegistry::Entry* ClassRegistry::find(const QString& id) const
{
    for (const Entry& e : m_entries)
        if ((!e.progId.isEmpty() && e.progId.compare(id, Qt::CaseInsensitive) == 0) ||
            (!e.clsid.isEmpty() && e.clsid.compare(id, Qt::CaseInsensitive) == 0))
            return &e;
    return nullptr;
}

bool ClassRegistry::isRegistered(const QString& id) const
{
    return find(id) != nullptr;
}

QStringList ClassRegistry::pluginFolders() const
{
    const QByteArray env = qgetenv("PELMORA_PLUGIN_PATH");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        // readlink does not terminate the text, hence the byte kept free in the call above.
        buf[n] = 0;
        return {QFileInfo(QString::fromLocal8Bit(buf)).absolutePath()};
    }
    return {QDir::currentPath()};
}

bool ClassRegistry::loadModule(const QString& moduleName)
{
    if (moduleName.isEmpty() || moduleName.contains(QLatin1Char('/')) || moduleName.contains(QLatin1String("..")))
        return false;
    if (m_loaded.contains(moduleName, Qt::CaseInsensitive))
        return false;
    for (const QString& folder : pluginFolders()) {
        QDir dir(folder);
        // Module names compare case-insensitively, file names do not: look for a match.
        const QStringList files = dir.entryList(QDir::Files);
        for (const QString& f : files) {
            if (f.compare(QStringLiteral("lib") + moduleName + QStringLiteral(".so"), Qt::CaseInsensitive) != 0 &&
                f.compare(moduleName + QStringLiteral(".so"), Qt::CaseInsensitive) != 0)
                continue;
            QLibrary lib(dir.filePath(f));
            lib.setLoadHints(QLibrary::ExportExternalSymbolsHint);
            auto fn = reinterpret_cast<RegisterServerFn>(lib.resolve("PelmoraRegisterServer"));
            // resolve loads the library first, so null means it would not load or lacks the
            // symbol; the search then moves on to the next file.
            if (!fn)
                continue;
            // Recorded before the registration runs, so a create made from inside it cannot start
            // the same module again.
            m_loaded << moduleName;
            fn(*this); // the module stays loaded for the life of the process
            return true;
        }
    }
    return false;
}

ObjectPtr ClassRegistry::create(const QString& id)
{
    const Entry* e = find(id);
    if (!e) {
        const QString module = id.section(QLatin1Char('.'), 0, 0);
        // A "{...}" identifier names no module, so it can only be found among the existing
        // entries.
        if (!id.startsWith(QLatin1Char('{')) && loadModule(module))
            e = find(id);
    }
    if (!e)
        raiseCantCreate(id);
    // Copied because registerClass can reallocate m_entries, which would leave e and the running
    // function dangling.
    Factory f = e->factory; // the factory may register further classes
    ObjectPtr obj = f();
    if (!obj)
        raiseCantCreate(id);
    return obj;
}

ObjectPtr ClassRegistry::tryCreate(const QString& id) noexcept
{
    try {
        return create(id);
    } catch (...) {
        return nullptr;
    }
}

void raiseCantCreate(const QString& id)
{
    throw ComError(vbeCantCreate, id, vbErrorText(vbeCantCreate));
}

} // namespace com
