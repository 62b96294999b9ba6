/*
 * Reads and writes the text settings of one profile file; Use picks the file and default section.
 */
#include "shell/clsProfile.h"

#include "platform/win32/profile.h"

namespace PelmoraShell {

QString clsProfile::Item(const QString& Key, const QString& Section) const
{
    // Before a file name is set the answer is an empty string, without any read.
    if (m_filename.isEmpty())
        return QString();
    return win32::readProfileString(section(Section), Key, QString(), m_filename).left(kMaxItemLength);
}

void clsProfile::setItem(const QString& Key, const QString& Section, const QString& NewValue)
{
    win32::writeProfileString(section(Section), Key, NewValue, m_filename);
}

clsProfile& clsProfile::Use(const QString& NewFileName, const QString& NewSection)
{
    m_filename = NewFileName;
    m_defSection = NewSection;
    return *this;
}

} // namespace PelmoraShell
