#pragma once
// The class registry: programmatic identifiers ("PelmoraData.Root") and class identifiers
// ("{...}") mapped to factories. Each library has one registration function, its
// self-registration, exported as C symbol "PelmoraRegisterServer". Creating an identifier that
// nobody registered loads the module named by its first part (libPelmora1030.so for
// "Pelmora1030.Resources") from the plug-in folders and asks again; a class that still cannot be
// made raises error 429. Identifiers compare case-insensitively, as on Windows.
#include "platform/com/comerror.h"
#include "platform/com/object.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace com {

class ClassRegistry;

// Signature of a module's exported self-registration.
extern "C" {
typedef void (*RegisterServerFn)(ClassRegistry& registry);
}

class ClassRegistry {
public:
    using Factory = std::function<ObjectPtr()>;

    static ClassRegistry& instance();

    // Registers a class; a second registration of the same identifier replaces the first.
    void registerClass(const QString& progId, const QString& clsid, Factory factory);
    bool isRegistered(const QString& id) const;

    // Creates an object by programmatic or class identifier; raises 429 when nobody can make it.
    ObjectPtr create(const QString& id);
    // As create, but nullptr instead of an error.
    ObjectPtr tryCreate(const QString& id) noexcept;

    // Creates and asks for interface I; raises 429 when nobody can make it, 13 (source: the
    // identifier) when the object lacks I.
    template <class I>
    std::shared_ptr<I> createAs(const QString& id);

    // Folders searched for modules: $PELMORA_PLUGIN_PATH (':'-separated), else the
    // executable's folder.
    QStringList pluginFolders() const;

    // Loads a module by name ("Pelmora1030") and runs its registration; false when not found.
    bool loadModule(const QString& moduleName);

private:
    ClassRegistry() = default;
    struct Entry {
        QString progId;
        QString clsid;
        Factory factory;
    };
    const Entry* find(const QString& id) const;
    std::vector<Entry> m_entries;
    QStringList m_loaded;
};

void raiseCantCreate(const QString& id);

template <class I>
std::shared_ptr<I> ClassRegistry::createAs(const QString& id)
{
    auto obj = create(id);
    auto p = std::dynamic_pointer_cast<I>(obj);
    if (!p)
        raiseVb(vbeTypeMismatch, id);
    return p;
}

// Convenience: com::CreateObject("PelmoraData.Root").
inline ObjectPtr CreateObject(const QString& id)
{
    return ClassRegistry::instance().create(id);
}

} // namespace com

// Put in one .cpp per library: PELMORA_REGISTER_SERVER(reg) { reg.registerClass(...); }
#define PELMORA_REGISTER_SERVER(regname)                                                          \
    extern "C" __attribute__((visibility("default"))) void PelmoraRegisterServer(                \
        com::ClassRegistry& regname)
