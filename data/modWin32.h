#pragma once
// The data layer's helper functions for machine settings, processes and system error texts, in
// the shape its callers (Registry, the storage providers) expect: registry key handles over the
// settings store files, and a program run that keeps the user interface alive.
//
// Key handles are 32-bit numbers, 0 meaning none. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER stand
// for the machine and the per-user settings store; a handle opened below them remembers its store,
// its key path and whether it may write. Write access is had only below a handle that has it, and
// only when the store's file can be replaced (the file and its folder are writable), as writing
// below the local machine needed administrator rights.
#include "platform/com/variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace PelmoraData {

using RegKey = uint32_t;
inline constexpr RegKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr RegKey HKEY_LOCAL_MACHINE = 0x80000002u;

// The error of the registry helpers: 0x80040000 + 32000.
inline constexpr int32_t kWin32RegistryError = static_cast<int32_t>(0x80047D00u);

// Opens SubKey below Root, creating it when missing, for reading (and writing when Write is
// true); 0 on failure.
RegKey CreateRegKey(RegKey Root, const QString& SubKey, bool Write);
// Opens an existing SubKey with the same access; 0 on failure.
RegKey OpenRegKey(RegKey Root, const QString& SubKey, bool Write);
// Closes Key and sets it to 0.
void CloseRegKey(RegKey& Key);
// True when Key was opened with write access.
bool RegKeyWritable(RegKey Key);

// Test seam: decides whether a store file may be written (tests run as root, who may write
// anything); an empty function restores the check of the file system.
void SetRegistryWriteCheck(std::function<bool(const QString& file)> check);

// A text value (REG_SZ or REG_EXPAND_SZ) with %NAME% references expanded; "" when it cannot be
// read.
QString ReadRegString(RegKey Key, const QString& Name);
// A REG_DWORD value; 0 when it cannot be read.
int32_t ReadRegLong(RegKey Key, const QString& Name);
// Text for REG_SZ and REG_EXPAND_SZ, a Long for REG_DWORD, Empty for anything else or a missing
// value.
com::Variant ReadRegValue(RegKey Key, const QString& Name);
// Value number Index of the key, in the store's order: Name, and Value (text with %NAME%
// references expanded for REG_SZ and REG_EXPAND_SZ, a Long for REG_DWORD); Index goes up by one
// and the answer is True. False when there is no such value or key (Index unchanged). Any other
// value type raises 0x80047D00 "Bad registry data type" (source "Win32") with Index unchanged.
// Names and texts of any length are read whole.
bool EnumRegValue(RegKey Key, QString& Name, com::Variant& Value, int32_t& Index);
// Integer and Long values are written as REG_DWORD, text as REG_SZ; any other kind raises
// 0x80047D00 "Bad registry data type" (source "Win32"). Returns false when the write failed
// (no such key, no write access, the file could not be replaced); the failure is logged.
bool WriteRegValue(RegKey Key, const QString& Name, const com::Variant& Value);
// As WriteRegValue, but a failed write raises 0x80047D00 (source "Win32") with its reason.
void WriteRegValueChecked(RegKey Key, const QString& Name, const com::Variant& Value);

// How long RunAndWait waits by default: long enough for a compaction of a large database.
inline constexpr int32_t kRunAndWaitTimeoutMs = 30 * 60 * 1000;

// Runs Application with the arguments of CommandLine (split as a Windows command line is, never
// through a shell) in Directory, keeps the user interface alive while it waits, and returns its
// exit code. A program that cannot be started raises at once (0x80047D00, source "Win32"); one
// that has not ended after TimeoutMs milliseconds (0: no limit) is ended and the wait fails with
// error 5 and the text "There is no response from the command line statement.  Process
// Terminated". Secrets do not belong on CommandLine: other users can read it.
int32_t RunAndWait(const QString& Application, const QString& Directory, const QString& CommandLine,
                   int32_t TimeoutMs = kRunAndWaitTimeoutMs);
// CommandLine's arguments, split by the rules of the Windows C runtime (quotes and backslashes).
QStringList SplitCommandLine(const QString& CommandLine);

// Raises the system's message for Code (0: the thread's last error) with the source "Win32".
[[noreturn]] void RaiseWin32Error(int32_t Code);
// The system's message for Code (0: the thread's last error); "" when it has none.
QString Win32ErrorText(int32_t Code);

} // namespace PelmoraData
