#include "platform/win32/shellopen.h"

#include "platform/com/comerror.h"
#include "platform/win32/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace win32 {

namespace {

constexpr int32_t kStarted = 42;
constexpr int32_t kFileNotFound = 2;
constexpr int32_t kNoAssociation = 31;

const QString kOpener = QStringLiteral("xdg-open");

// The file as the shell would find it: in Directory first, then as given.
QFileInfo locate(const QString& file, const QString& directory)
{
    if (file.isEmpty())
        return QFileInfo();
    if (!directory.isEmpty() && QFileInfo(file).isRelative()) {
        const QFileInfo there(QDir(directory).filePath(file));
        if (there.exists())
            return there;
    }
    return QFileInfo(file);
}

// A name that says what kind of document it is (report.pdf, notes.txt): the MIME database knows
// its extension, and the kind is no program (a script's .sh or .py is a program's kind). As on
// Windows, where only a program's extension runs, such a file is opened, never run, whatever its
// execute bit says.
bool namesADocument(const QFileInfo& fi)
{
    static const QMimeDatabase db;
    const QList<QMimeType> kinds = db.mimeTypesForFileName(fi.fileName());
    return std::any_of(kinds.begin(), kinds.end(),
                       [](const QMimeType& kind) { return !kind.inherits(QStringLiteral("application/x-executable")); });
}

// What the system itself would run: an ELF file or a #! script.
bool startsAsAProgram(const QFileInfo& fi)
{
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray head = f.read(4);
    return head.startsWith("\x7f" "ELF") || head.startsWith("#!");
}

// Run directly only when nothing about the file says document: no document kind in its name, an
// executable's content, and the execute bit. Everything else is a document for the opener.
bool isProgram(const QFileInfo& fi)
{
    return fi.isFile() && fi.isExecutable() && !namesADocument(fi) && startsAsAProgram(fi);
}

ProcessOptions optionsFor(const QFileInfo& fi, const QString& directory, const QString& parameters)
{
    ProcessOptions o;
    if (isProgram(fi)) {
        o.program = fi.absoluteFilePath();
        o.arguments = splitCommandLine(parameters);
    } else {
        o.program = kOpener;
        o.arguments = {fi.absoluteFilePath()};
    }
    o.workingDirectory = directory;
    o.captureOutput = true;
    o.raiseOnCrash = false;
    return o;
}

} // namespace

int32_t ShellOpen(const QString& File, const QString& Directory)
{
    return ShellOpenParameters(File, Directory, QString());
}

int32_t ShellOpenParameters(const QString& File, const QString& Directory, const QString& Parameters)
{
    const QFileInfo fi = locate(File, Directory);
    if (!fi.exists())
        return kFileNotFound;
    return startDetached(optionsFor(fi, Directory, Parameters)) ? kStarted : kNoAssociation;
}

int32_t ShellOpenWait(const QString& File, const QString& Directory, int32_t /*Show*/, const QString& Parameters)
{
    const QFileInfo fi = locate(File, Directory);
    if (!fi.exists())
        return kFileNotFound;
    const bool program = isProgram(fi);
    ProcessResult result;
    try {
        result = runProcess(optionsFor(fi, Directory, Parameters));
    } catch (const com::ComError&) {
        return kNoAssociation; // it could not be started
    }
    if (program)
        return 0;
    // xdg-open: 2 for a file it cannot find, anything else but 0 when nothing could open it.
    switch (result.exitCode) {
    case 0: return 0;
    case 2: return kFileNotFound;
    default: return kNoAssociation;
    }
}

} // namespace win32
