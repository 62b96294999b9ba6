#pragma once
// Opening a document or a program the way the Windows shell's "Open" does, without a shell: a
// program runs directly with an argument vector (Parameters split by the Windows rules), any other
// file goes to the desktop's opener, xdg-open, through the process runner. A program is a file
// with the execute bit whose content is an ELF file or a #! script and whose name carries no
// document kind (no extension the MIME database knows for anything but a program): report.pdf
// always opens in the viewer, whatever its bits and bytes. The file is passed as its absolute
// path, so no name is ever read as an option.
//
// Result codes are the shell's: 42 when ShellOpen started something, 2 when the file does not
// exist, 31 when nothing could open it. The window state Show is accepted and ignored.
//
// ShellOpenWait waits without a time limit, with the Qt event loop running. For a program it waits
// for the program's end; for a document it can wait only for xdg-open, which usually returns as
// soon as it has handed the document to a viewer.
#include <QString>
#include <cstdint>

namespace win32 {

// Opens File (relative to Directory when it is found there), working folder Directory; does not
// wait, and what it starts outlives this program.
int32_t ShellOpen(const QString& File, const QString& Directory);
// As ShellOpen with Parameters for a program.
int32_t ShellOpenParameters(const QString& File, const QString& Directory, const QString& Parameters);

// As ShellOpen with Parameters for a program, then waits; 0 once it ended, or 2 or 31.
int32_t ShellOpenWait(const QString& File, const QString& Directory, int32_t Show, const QString& Parameters);

} // namespace win32
