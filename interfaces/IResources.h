#pragma once
// IResources: the texts and pictures of one language, served by number. The data layer's
// built-in Resources and every language pack implement it; callers never learn which one they
// hold. Pictures are handed out as encoded image bytes, so that non-visual libraries can serve
// them without linking a GUI toolkit; the widget code decodes them.
#include "platform/com/object.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace TravinLib {

// A picture resource: PNG bytes, plus the hot spot for a cursor.
class Picture : public virtual com::Object {
public:
    enum class Kind { Icon, Bitmap, Cursor };

    Picture(Kind kind, int32_t id, QByteArray data, int hotX = 0, int hotY = 0)
        : m_kind(kind), m_id(id), m_data(std::move(data)), m_hotX(hotX), m_hotY(hotY)
    {
    }
    Kind kind() const { return m_kind; }
    int32_t id() const { return m_id; }
    const QByteArray& data() const { return m_data; }
    int hotX() const { return m_hotX; }
    int hotY() const { return m_hotY; }

private:
    Kind m_kind;
    int32_t m_id;
    QByteArray m_data;
    int m_hotX;
    int m_hotY;
};

using PicturePtr = std::shared_ptr<Picture>;

class IResources : public virtual com::Object {
public:
    // The picture of that id and kind; nullptr when the library has none. Never raises.
    virtual PicturePtr GetIcon(int32_t ID) = 0;
    virtual PicturePtr GetBitmap(int32_t ID) = 0;
    virtual PicturePtr GetCursor(int32_t ID) = 0;
    // The text of that id; "" when the table has none. Never raises.
    virtual QString GetString(int32_t ID) = 0;
    // The locale identifier of the table (1033 for the built-in English table).
    virtual int32_t LocaleID() = 0;
};

using IResourcesPtr = std::shared_ptr<IResources>;

} // namespace TravinLib
