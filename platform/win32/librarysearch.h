#pragma once
// Where the dynamic loader would find a library, without loading it: a name with a "/" is taken
// as a path; a bare name is looked for in the folders of LD_LIBRARY_PATH, then in extra folders
// the caller names (the plug-in folders), then in those the loader's configuration
// (/etc/ld.so.conf and its includes) lists, then in the standard folders.
#include <QString>
#include <QStringList>

namespace win32 {

// The absolute path of the file; "" when no folder holds it.
QString findLibrary(const QString& name, const QStringList& extraFolders = QStringList());

} // namespace win32
