/*
 * Keeps a drag's values as text in a list searched by format name, and bridges that list to Qt's
 * MIME payloads in both directions. Outgoing, toMime wraps the object without copying, and a
 * target's read runs through retrieveData, Bytes and GetData, which may call the delayed hook.
 * Incoming, fromMime copies the offered formats at once.
 */
#include "timegrid/host/dataobject.h"

#include "platform/com/comerror.h"

#include <QMimeData>

namespace VarnettaLib::host {

namespace {
const QString kSource = QStringLiteral("VarnettaLib.DataObject");

bool isText(const QString& format) { return format.startsWith(QLatin1String("text/")); }

// A payload that reads the data object when a drop target asks, so that announced formats get
// their value from the source only then.
class LazyMime : public QMimeData {
public:
    explicit LazyMime(std::shared_ptr<DataObject> data) : m_data(std::move(data)) {}
    QStringList formats() const override { return m_data->Formats(); }
    bool hasFormat(const QString& mimeType) const override { return m_data->GetFormat(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        (void)type;
        // Bytes raises for an absent format, so this check answers such a request with an invalid
        // QVariant instead.
        if (!m_data->GetFormat(mimeType))
            return {};
        return m_data->Bytes(mimeType);
    }

private:
    // Shared ownership keeps the data object alive while Qt holds the payload.
    std::shared_ptr<DataObject> m_data;
};
} // namespace

DataObject::Item* DataObject::find(const QString& Format)
{
    for (auto& i : m_items)
        if (i.format == Format)
            return &i;
    return nullptr;
}

const DataObject::Item* DataObject::find(const QString& Format) const
{
    for (const auto& i : m_items)
        if (i.format == Format)
            return &i;
    return nullptr;
}

void DataObject::SetData(const com::Variant& Data, const QString& Format)
{
    if (Format.isEmpty())
        com::raiseVb(com::vbeInvalidCall, kSource);
    com::Variant value;
    // Missing or Empty Data leaves value Empty, so on a known format it wipes the stored value and
    // GetData turns to the hook again.
    if (!Data.isMissing() && !Data.isEmpty()) {
        if (!Data.isString() && !Data.isNumber() && !Data.isDate())
            com::raiseVb(com::vbeTypeMismatch, kSource);
        value = com::Variant(com::CStr(Data));
    }
    if (Item* i = find(Format))
        i->value = value;
    else
        m_items.push_back({Format, value});
}

com::Variant DataObject::GetData(const QString& Format)
{
    if (!find(Format))
        com::raiseVb(com::vbeInvalidCall, kSource);
    if (find(Format)->value.isEmpty() && m_delayed)
        m_delayed(Format);
    // Looked up afresh because the hook may call SetData or Clear, which can move or drop items
    // and leave an earlier pointer dangling.
    const Item* i = find(Format);
    return i ? i->value : com::Variant();
}

bool DataObject::GetFormat(const QString& Format) const { return find(Format) != nullptr; }

QStringList DataObject::Formats() const
{
    QStringList out;
    for (const auto& i : m_items)
        out << i.format;
    return out;
}

QByteArray DataObject::Bytes(const QString& Format)
{
    const com::Variant v = GetData(Format);
    if (!v.isString())
        return {};
    // Reverses fromMime: byte 0xE9 of a non-text format was stored as U+00E9 and leaves as 0xE9
    // again; characters above U+00FF have no Latin-1 byte.
    return isText(Format) ? v.stringValue().toUtf8() : v.stringValue().toLatin1();
}

std::shared_ptr<DataObject> DataObject::fromMime(const QMimeData& mime)
{
    auto out = std::make_shared<DataObject>();
    for (const QString& f : mime.formats()) {
        const QByteArray bytes = mime.data(f);
        out->m_items.push_back({f, com::Variant(isText(f) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes))});
    }
    return out;
}

std::unique_ptr<QMimeData> DataObject::toMime(const std::shared_ptr<DataObject>& data)
{
    return std::make_unique<LazyMime>(data);
}

} // namespace VarnettaLib::host
