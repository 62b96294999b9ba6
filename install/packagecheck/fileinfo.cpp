/*
 * Answers questions about one file or one library from facts gathered once. The setter must run
 * first: it makes a single statx call, or a library search and a version read, and the getters
 * then answer from the stored result without touching the disk again. A null output pointer gives
 * E_INVALIDARG; where there is nothing to tell, the FileInfo getters give S_FALSE and leave the
 * output as it was.
 */
#include "install/packagecheck/trennic.h"

#include "platform/com/classregistry.h"
#include "platform/win32/librarysearch.h"
#include "platform/win32/versioninfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace trennic {

namespace {

// Cuts to whole milliseconds: 5 s and 123456789 ns give 5123.
int64_t msOf(const struct statx_timestamp& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

// Names follow the table's order, joined with |; a bit not in the table is left out and 0 gives an
// empty text.
QString AttributesText(uint32_t attributes)
{
    static const std::pair<uint32_t, const char*> names[] = {
        {faReadOnly, "ReadOnly"},       {faHidden, "Hidden"},         {faSystem, "System"},
        {faDirectory, "Directory"},     {faArchive, "Archive"},       {faEncrypted, "Encrypted"},
        {faNormal, "Normal"},           {faTemporary, "Temporary"},   {faSparseFile, "SparseFile"},
        {faReparsePoint, "ReparsePoint"}, {faCompressed, "Compressed"}, {faOffline, "Offline"},
        {faNotContentIndexed, "NotContentIndexed"}};
    QStringList set;
    for (const auto& [bit, name] : names)
        if (attributes & bit)
            set << QString::fromLatin1(name);
    return set.join(QLatin1Char('|'));
}

// Local time, so the same moment reads differently in another time zone. PackageInfo::AddFile
// compares this text exactly, so a changed format breaks expected creation times.
QString TimeText(int64_t msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

int32_t FileInfo::SetFileName(const QString& FileName)
{
    // The name is kept even when the file is missing; the old facts go first, so a failure never
    // leaves those of another file.
    m_name = FileName;
    m_facts.reset();
    if (FileName.isEmpty())
        return S_FALSE;
    struct statx st {};
    // Flags 0 follow a symbolic link to its target.
    if (::statx(AT_FDCWD, QFile::encodeName(FileName).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return S_FALSE;
    Facts f;
    f.size = st.stx_size;
    // Looks at the owner's write bit alone, not at what the current user may do.
    if (!(st.stx_mode & S_IWUSR))
        f.attributes |= faReadOnly;
    if (QFileInfo(FileName).fileName().startsWith(QLatin1Char('.')))
        f.attributes |= faHidden;
    if (S_ISDIR(st.stx_mode))
        f.attributes |= faDirectory;
    // Normal stands alone: it is set only when no other attribute is.
    if (f.attributes == 0)
        f.attributes = faNormal;
    // Not every file system records a creation time; without the bit createdMs stays unset and
    // GetFileTimeCreate gives S_FALSE.
    if (st.stx_mask & STATX_BTIME)
        f.createdMs = msOf(st.stx_btime);
    f.modifiedMs = msOf(st.stx_mtime);
    f.accessedMs = msOf(st.stx_atime);
    m_facts = f;
    return S_OK;
}

int32_t FileInfo::GetFileName(QString* FileName) const
{
    if (!FileName)
        return E_INVALIDARG;
    if (m_name.isEmpty())
        return S_FALSE;
    *FileName = m_name;
    return S_OK;
}

int32_t FileInfo::GetFileSize(QString* FileSize) const
{
    if (!FileSize)
        return E_INVALIDARG;
    if (m_name.isEmpty() || !m_facts)
        return S_FALSE;
    *FileSize = QString::number(m_facts->size);
    return S_OK;
}

int32_t FileInfo::time(QString* out, const std::optional<int64_t>& ms) const
{
    if (!out)
        return E_INVALIDARG;
    if (m_name.isEmpty() || !m_facts || !ms)
        return S_FALSE;
    *out = TimeText(*ms);
    return S_OK;
}

int32_t FileInfo::GetFileTimeCreate(QString* TimeStamp) const
{
    return time(TimeStamp, m_facts ? m_facts->createdMs : std::nullopt);
}

int32_t FileInfo::GetFileTimeModify(QString* TimeStamp) const
{
    return time(TimeStamp, m_facts ? std::optional<int64_t>(m_facts->modifiedMs) : std::nullopt);
}

int32_t FileInfo::GetFileTimeAccess(QString* TimeStamp) const
{
    return time(TimeStamp, m_facts ? std::optional<int64_t>(m_facts->accessedMs) : std::nullopt);
}

int32_t FileInfo::GetFileAttributes(uint32_t* Attributes) const
{
    if (!Attributes)
        return E_INVALIDARG;
    if (m_name.isEmpty() || !m_facts)
        return S_FALSE;
    *Attributes = m_facts->attributes;
    return S_OK;
}

int32_t FileInfo::GetFileAttributesText(QString* Attributes) const
{
    if (!Attributes)
        return E_INVALIDARG;
    if (m_name.isEmpty() || !m_facts)
        return S_FALSE;
    *Attributes = AttributesText(m_facts->attributes);
    return S_OK;
}

int32_t ModuleInfo::SetModuleName(const QString& ModuleName)
{
    // Cleared first, so a failed search leaves all three empty.
    m_name.clear();
    m_path.clear();
    m_version.clear();
    if (ModuleName.isEmpty())
        return S_FALSE;
    const QString path = win32::findLibrary(ModuleName, com::ClassRegistry::instance().pluginFolders());
    if (path.isEmpty())
        return S_FALSE;
    m_name = ModuleName;
    m_path = path;
    // A library without a version still succeeds; GetValue then gives S_FALSE.
    if (const std::optional<win32::FileVersion> v = win32::readFileVersion(path))
        m_version = QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->revision);
    return S_OK;
}

int32_t ModuleInfo::GetModuleName(QString* ModuleName) const
{
    if (!ModuleName)
        return E_INVALIDARG;
    *ModuleName = m_name;
    return S_OK;
}

int32_t ModuleInfo::GetFileName(QString* FileName) const
{
    if (!FileName)
        return E_INVALIDARG;
    *FileName = m_path;
    return S_OK;
}

// Both known entries give the same three-part version; names are matched with case.
int32_t ModuleInfo::GetValue(const QString& Entry, QString* Value) const
{
    if (!Value)
        return E_INVALIDARG;
    if (m_version.isEmpty())
        return S_FALSE;
    if (Entry == QStringLiteral("FileVersion") || Entry == QStringLiteral("ProductVersion")) {
        *Value = m_version;
        return S_OK;
    }
    return S_FALSE;
}

} // namespace trennic
