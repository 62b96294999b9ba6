#pragma once
// Properties: the session's cache of the settings that all clients share through the database
// (T_Properties): name and value texts, names compared without regard to letter case, entries in
// the order they were added. Add and Remove write through to the database inside the caller's
// unit of work; the cache changes only once the database did. Other clients' changes arrive with
// the next Query. The administrator password row is never served here.
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace PelmoraData {

class Root;

inline const QString kPropertiesClsid = QStringLiteral("{06BE9102-1642-4C4C-B89E-B8CC35C1704B}");
inline const QString kIID__Properties = QStringLiteral("{A8C49154-C780-4961-942E-742CAAFD083E}");

class __attribute__((visibility("default"))) Properties : public virtual com::Object {
public:
    // Binds a new object to its session (the Root keeps the object; this keeps no reference).
    void Init(const std::shared_ptr<PelmoraData::Root>& root);

    // The value cached under the name vntIndexKey (text), or at the 1-based position
    // vntIndexKey (a number); anything else, or nothing there, raises 5.
    QString Item(const com::Variant& vntIndexKey) const;
    int32_t Count() const { return static_cast<int32_t>(m_cache.size()); }
    // The cached values in cache order.
    QStringList NewEnum() const;

    // Reloads the whole cache from the database; on a failure the cache stays as it was.
    void Query();
    // Stores the setting (an empty value as Null) and caches it, replacing an older value.
    void Add(const QString& Name, const QString& Value);
    // Deletes the setting from the database and from the cache; a name the cache does not hold
    // is not an error.
    void Remove(const QString& Name);

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root.lock(); }

private:
    std::shared_ptr<PelmoraData::Root> requireRoot() const;
    int indexOf(const QString& name) const;

    std::weak_ptr<PelmoraData::Root> m_root;
    std::vector<std::pair<QString, QString>> m_cache; // name, value
};

} // namespace PelmoraData
