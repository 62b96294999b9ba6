/*
 * Loads a shared library when one of its exports is first wanted and hands that export out as a
 * typed function pointer. The typed getters all go through resolve, which loads the file unless it
 * is already loaded, then looks the name up and throws a ComError if either step fails. The
 * process-wide instance works out its path once, so plug-in folders added after its first use do
 * not change it.
 */
#include "connection/datalinkbinding.h"

#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace Velkor {

namespace {

const char kLibraryFile[] = "libOstrel.so";
const QString kSource = QStringLiteral("Velkor");

// VB's runtime errors for a library bound by name.
constexpr int32_t vbeFileNotFound = 53;
constexpr int32_t vbeDllLoad = 48;
constexpr int32_t vbeDllEntry = 453;

QString ownFolder()
{
    // dladdr maps the address of a function compiled into this library back to the file holding
    // it, so the folder is found wherever the library was installed.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DataLinkLibrary::defaultPath), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QString();
}

} // namespace

DataLinkLibrary::DataLinkLibrary(QString filePath) : m_path(std::move(filePath)) {}

DataLinkLibrary::~DataLinkLibrary() = default;

QString DataLinkLibrary::defaultPath()
{
    QStringList folders{ownFolder()};
    folders << com::ClassRegistry::instance().pluginFolders();
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(QLatin1String(kLibraryFile));
        if (QFileInfo::exists(path))
            return path;
    }
    // Nothing was found, but a path still comes back, so that resolve can name the expected file
    // in its error.
    return QDir(ownFolder()).filePath(QLatin1String(kLibraryFile));
}

DataLinkLibrary& DataLinkLibrary::instance()
{
    static DataLinkLibrary library(defaultPath());
    return library;
}

void* DataLinkLibrary::resolve(const char* entry)
{
    if (!m_library || !m_library->isLoaded()) {
        if (!QFileInfo(m_path).isFile())
            throw com::ComError(vbeFileNotFound, kSource, QStringLiteral("File not found: %1").arg(m_path));
        auto library = std::make_unique<QLibrary>(m_path);
        if (!library->load())
            throw com::ComError(vbeDllLoad, kSource,
                                QStringLiteral("Error in loading DLL %1: %2").arg(m_path, library->errorString()));
        // Stored only after a successful load, so a failed one leaves no half-made library behind.
        m_library = std::move(library);
    }
    void* fn = reinterpret_cast<void*>(m_library->resolve(entry));
    if (!fn)
        throw com::ComError(vbeDllEntry, kSource,
                            QStringLiteral("Can't find DLL entry point %1 in %2")
                                .arg(QString::fromLatin1(entry), QFileInfo(m_path).fileName()));
    return fn;
}

LoadStringFromStorageFn DataLinkLibrary::loadStringFromStorage()
{
    return reinterpret_cast<LoadStringFromStorageFn>(resolve("LoadStringFromStorage"));
}

WriteStringToStorageFn DataLinkLibrary::writeStringToStorage()
{
    return reinterpret_cast<WriteStringToStorageFn>(resolve("WriteStringToStorage"));
}

GetServersFn DataLinkLibrary::getServers()
{
    return reinterpret_cast<GetServersFn>(resolve("GetServers"));
}

} // namespace Velkor
