#pragma once
// clsProfile: reads and writes one profile file (sections and keys) with a default section, over
// the profile functions of platform/win32. Start-up reads the key "Start" of the computer's
// section of Pelmora.ini in the shared folder with it. A missing file, section or key reads "";
// a write creates what is missing and replaces the file at once, so there is nothing to commit.
#include "platform/com/object.h"

#include <QString>

namespace PelmoraShell {

class clsProfile : public virtual com::Object {
public:
    // The most Item returns (the original's 512-character buffer, less its terminating zero).
    static constexpr int kMaxItemLength = 511;

    const QString& DefSection() const { return m_defSection; }
    void setDefSection(const QString& NewSection) { m_defSection = NewSection; }
    const QString& Filename() const { return m_filename; }
    void setFilename(const QString& NewFileName) { m_filename = NewFileName; }

    // The value of Key in Section ("" means DefSection), cut to 511 characters; "" when the
    // file, section or key is missing.
    QString Item(const QString& Key, const QString& Section = QString()) const;
    // Writes the value, creating file, section and key as needed; a failed write raises.
    void setItem(const QString& Key, const QString& Section, const QString& NewValue);
    void setItem(const QString& Key, const QString& NewValue) { setItem(Key, QString(), NewValue); }

    // Sets Filename and DefSection; returns this object.
    clsProfile& Use(const QString& NewFileName, const QString& NewSection);

    // Nothing to do: every write has already replaced the file.
    void Commit() {}

private:
    QString section(const QString& Section) const { return Section.isEmpty() ? m_defSection : Section; }

    QString m_defSection;
    QString m_filename;
};

} // namespace PelmoraShell
