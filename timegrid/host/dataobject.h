#pragma once
// DataObject: the data a drag carries, as hosts fill and read it: values under format names
// (MIME types; "text/plain" for text). A format may be announced without a value; the value is
// then asked for from the drag source when a drop target reads it (the grid raises OLESetData).
// Values are kept as text: a text format as UTF-8, any other format byte for byte (Latin-1).
// Drop data may come from other programs: hosts check the format before using it.
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;

namespace VarnettaLib::host {

class DataObject : public virtual com::Object {
public:
    // Stores Data under Format; a missing Data announces the format without a value. A value that
    // is not text, a number or a date raises 13. An empty format raises 5.
    void SetData(const com::Variant& Data, const QString& Format);
    // The value under Format; raises 5 when the format is absent. An announced format without a
    // value first asks the source (the delayed-data hook), then gives its value or Empty.
    com::Variant GetData(const QString& Format);
    bool GetFormat(const QString& Format) const;
    // Every format, in the order first set.
    QStringList Formats() const;
    void Clear() { m_items.clear(); }

    // The hook a drag source sets so that an announced format gets its value on demand.
    void SetDelayedData(std::function<void(const QString& Format)> hook) { m_delayed = std::move(hook); }

    // Bytes of a format for the toolkit's drag (empty when it has no value).
    QByteArray Bytes(const QString& Format);
    // A data object holding everything a dropped MIME payload offers.
    static std::shared_ptr<DataObject> fromMime(const QMimeData& mime);
    // The toolkit's payload for a drag of this object; announced formats are read when a target
    // asks for them.
    static std::unique_ptr<QMimeData> toMime(const std::shared_ptr<DataObject>& data);

private:
    struct Item {
        QString format;
        com::Variant value; // Empty: announced only
    };
    Item* find(const QString& Format);
    const Item* find(const QString& Format) const;

    std::vector<Item> m_items;
    std::function<void(const QString&)> m_delayed;
};

using DataObjectPtr = std::shared_ptr<DataObject>;

// Drop effects, as hosts see them.
enum EDropEffect : int32_t {
    deNone = 0,
    deCopy = 1,
    deMove = 2,
    deScroll = static_cast<int32_t>(0x80000000u),
};

} // namespace VarnettaLib::host
