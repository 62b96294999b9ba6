#pragma once
// ResourceLibrary: the resources one library carries (its string table, pictures and custom
// resources), kept in the Qt resource system under a root folder of its own:
//   <root>/strings.tsv           id<TAB>text, one a line; \n \r \t \\ escapes; # starts a comment
//   <root>/icon/<id>.png, <root>/bitmap/<id>.png, <root>/cursor/<id>.png
//   <root>/cursor/<id>.hot       the hot spot of a cursor, "x y" (0 0 when missing)
//   <root>/custom/<TYPE>/<NAME>  a custom resource, its type and name in capitals
// The data layer and every language pack share this loader; each passes its own root
// (":/PelmoraData", ":/Pelmora1030" ...). Tables are parsed once per process and root.
#include "interfaces/IResources.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

using StringTable = QHash<int32_t, QString>;

class ResourceLibrary {
public:
    explicit ResourceLibrary(QString root);

    const QString& root() const { return m_root; }

    // The parsed string table; empty when the library carries none.
    const StringTable& strings() const { return *m_strings; }

    // The picture of that kind and id; nullptr when the library has none.
    TravinLib::PicturePtr picture(TravinLib::Picture::Kind kind, int32_t id) const;

    // The bytes of a custom resource; false when the library has no such resource.
    bool custom(const QString& type, const QString& name, QByteArray& bytes) const;

    // Parses the text form of a string table; lines that are not "id<TAB>text" are skipped.
    static StringTable parseStrings(const QByteArray& utf8);

private:
    QString m_root;
    std::shared_ptr<const StringTable> m_strings;
};

} // namespace PelmoraData
