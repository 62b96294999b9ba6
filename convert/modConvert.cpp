#include "convert/modConvert.h"

#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace PelmoraConvert {

namespace {

constexpr int32_t kErrFileAccess = 75;
constexpr int32_t kErrPathNotFound = 76;

} // namespace

QString GetString(const std::shared_ptr<PelmoraData::Root>& root, int32_t ID)
{
    if (!root)
        return QString();
    try {
        TravinLib::IResourcesPtr res = root->Resources(0);
        return res ? res->GetString(ID) : QString();
    } catch (const com::ComError&) {
        return QString();
    }
}

QString ItemTypeText(const std::shared_ptr<PelmoraData::Root>& root, int32_t ItemType)
{
    if (ItemType < eitProperty || ItemType > eitAccount)
        return QString();
    return GetString(root, KindTextId(ItemType));
}

void RaiseAppError(const std::shared_ptr<PelmoraData::Root>& root, int32_t Number, const QString& Source,
                   const QString& Description)
{
    const QString text = Description.isEmpty() ? GetString(root, Number) : Description;
    throw com::ComError(com::appErrorNumber(Number), Source.isEmpty() ? kAppTitle : Source, text);
}

QString IdKey(const QString& Prefix, int32_t ID)
{
    return Prefix + QString::number(ID);
}

QString FieldText(const ado::Field& Field)
{
    return PelmoraData::FieldText(Field);
}

QString HexNumber(int32_t Number)
{
    return QString::number(static_cast<uint32_t>(Number), 16).toUpper();
}

QString StateFolder(bool Create)
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = base + QStringLiteral("/pelmora");
    if (Create) {
        // The logs name people and databases: the folder is the user's alone, as the others are.
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

QString AppLogPath()
{
    return StateFolder(false) + QStringLiteral("/convert.log");
}

QString DefaultItemLogPath()
{
    return StateFolder(false) + QStringLiteral("/Convert.LOG");
}

void WriteAppLog(const QString& Text)
{
    StateFolder(true);
    QFile file(AppLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner))
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString line =
        QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + Text + QLatin1Char('\n');
    file.write(line.toUtf8());
}

ItemLog::ItemLog(const QString& Path) : m_file(Path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner)) {
        const bool folderMissing = !QFileInfo(Path).absoluteDir().exists();
        throw com::ComError(
            folderMissing ? kErrPathNotFound : kErrFileAccess, kAppTitle,
            (folderMissing ? QStringLiteral("Path not found: ") : QStringLiteral("Path/File access error: ")) + Path);
    }
}

ItemLog::~ItemLog()
{
    Close();
}

void ItemLog::LogLostItem(const std::shared_ptr<PelmoraData::Root>& root, int32_t KindID, int32_t ReasonID,
                          int32_t ActionID, const QString& ItemName, const QString& Extra)
{
    const QChar tab(u'\t');
    const QString line = GetString(root, KindID) + tab + GetString(root, ReasonID) + tab + GetString(root, ActionID) +
                         tab + ItemName + tab + Extra + QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    if (m_file.write(bytes) != bytes.size())
        throw com::ComError(kErrFileAccess, kAppTitle, QStringLiteral("Path/File access error: ") + m_file.fileName());
}

void ItemLog::Close()
{
    if (m_file.isOpen())
        m_file.close();
}

} // namespace PelmoraConvert
