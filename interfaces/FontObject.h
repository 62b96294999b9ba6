#pragma once
// FontObject: the shared, mutable font object that hosts hand to controls and drawing targets.
// Its identity matters: a host may give one object to several controls, and a render pass may
// switch Bold or Underline on it for a moment, so every target reads its attributes again at
// each text call rather than copying them once. It knows nothing of any toolkit's font class.
#include "platform/com/object.h"

#include <QString>
#include <memory>

namespace TravinLib {

class FontObject : public virtual com::Object {
public:
    FontObject() = default;
    FontObject(QString name, double size) : m_name(std::move(name)), m_size(size) {}

    const QString& Name() const { return m_name; }
    void Name(const QString& v) { m_name = v; }
    // Size in points.
    double Size() const { return m_size; }
    void Size(double v) { m_size = v; }
    bool Bold() const { return m_bold; }
    void Bold(bool v) { m_bold = v; }
    bool Italic() const { return m_italic; }
    void Italic(bool v) { m_italic = v; }
    bool Underline() const { return m_underline; }
    void Underline(bool v) { m_underline = v; }
    bool Strikethrough() const { return m_strikethrough; }
    void Strikethrough(bool v) { m_strikethrough = v; }

    // A separate object with the same attributes (what a host does to give a control its own font).
    std::shared_ptr<FontObject> Clone() const { return std::make_shared<FontObject>(*this); }

private:
    QString m_name = QStringLiteral("MS Sans Serif");
    double m_size = 8.25;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikethrough = false;
};

using FontObjectPtr = std::shared_ptr<FontObject>;

} // namespace TravinLib
