#pragma once
// Profile files: the sections-and-keys text format of Windows initialisation files, with the
// rules programs expect of them. Sections and keys compare case-insensitively; when a section or a
// key appears twice, the first one counts (for reading and for writing). A missing file, section
// or key reads as the caller's default. Values lose the blanks around them and one pair of
// matching quotes ("x" or 'x'). Lines starting with ";" are comments.
//
// Writing changes only the line concerned (or adds one at the end of the section, or a new
// section at the end of the file) and keeps every other line, comments and blank lines included,
// and the file's line ends; the file is replaced through a temporary file and a rename. A failed
// write raises com::ComError (source "Win32"); a value, key or section that cannot be written
// without breaking the file's lines raises 5.
//
// Files are UTF-8 (a UTF-8 or UTF-16LE byte-order mark is honoured and kept). A file that is not
// text (NUL bytes, or not UTF-8), larger than 16 MB, or not a regular file (a link, which is
// never followed, a FIFO, a device) reads as empty and writes an error entry naming it to the
// application log (and to the "pelmora.win32" logging category); writing to it raises instead
// of overwriting it or writing through it. A profile in the shared folder is another user's
// input: reading one never blocks and never reads past the bound. QSettings is not used: it escapes "%" and treats
// "[General]" specially.
#include "platform/com/object.h"

#include <QString>
#include <QStringList>

namespace win32 {

QString readProfileString(const QString& section, const QString& key, const QString& defaultValue,
                          const QString& fileName);
void writeProfileString(const QString& section, const QString& key, const QString& value, const QString& fileName);
// Remove a key, or a whole section (its first occurrence); nothing happens when it is missing.
void deleteProfileKey(const QString& section, const QString& key, const QString& fileName);
void deleteProfileSection(const QString& section, const QString& fileName);
// Names of the sections, and of the keys of a section, in file order (each name once).
QStringList profileSections(const QString& fileName);
QStringList profileKeys(const QString& section, const QString& fileName);

// clsProfile: one profile file (sections and keys) with a default section, over the functions
// above. The main program reads the key "Start" of the computer's section of Pelmora.ini in the
// shared folder with it; the configuration tool reads and writes that file's keys. A missing
// file, section or key reads ""; a write creates what is missing and replaces the file at once,
// so there is nothing to commit.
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

} // namespace win32
