#pragma once
// Version information of a binary. Every library, module and program of the build carries the
// text "PELMORA-VERSION:major.minor.revision" in an ELF section of its own, ".pelmora.version"
// (cmake/Pelmora.cmake puts it there). It is read here from the file's section headers, without
// loading the file, so a damaged or foreign file is only ever read, never run. Files that are not
// ELF, have no such section or a malformed one give nothing.
#include <QString>
#include <optional>

namespace win32 {

struct FileVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
    bool operator==(const FileVersion&) const = default;
};

std::optional<FileVersion> readFileVersion(const QString& path);

// The file of the loaded library or program that holds Address (for a library's own version:
// pass the address of one of its functions); empty when none does.
QString moduleFileName(const void* address);

} // namespace win32
