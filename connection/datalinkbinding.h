#pragma once
// Private to Velkor: binds the data-link library's exports by name at the first call, as the
// callers of a Windows DLL do. A missing library file raises 53, a file that will not load 48,
// a missing entry point 453; a failed binding is tried again at the next call.
#include "connection/datalink/ostrel.h"

#include <QLibrary>
#include <QString>
#include <memory>

namespace Velkor {

class __attribute__((visibility("default"))) DataLinkLibrary {
public:
    explicit DataLinkLibrary(QString filePath);
    ~DataLinkLibrary();
    // libOstrel.so beside this library, else in the plug-in folders.
    static DataLinkLibrary& instance();
    static QString defaultPath();

    LoadStringFromStorageFn loadStringFromStorage();
    WriteStringToStorageFn writeStringToStorage();
    GetServersFn getServers();

private:
    void* resolve(const char* entry);
    QString m_path;
    std::unique_ptr<QLibrary> m_library;
};

} // namespace Velkor
