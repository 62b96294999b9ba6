#pragma once
// Registry: the public class ("PelmoraData.Registry") through which the programs read and write
// the machine settings of the installation, the values of one key below the machine's SOFTWARE
// key (by default SOFTWARE\Travin Software\Pelmora) and of its subkeys. Reading never fails;
// the plain write never raises, and a failed write is logged; the setup window uses the checked
// write, which says why it failed.
#include "data/modWin32.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>

namespace PelmoraData {

inline const QString kRegistryProgId = QStringLiteral("PelmoraData.Registry");
inline const QString kRegistryClsid = QStringLiteral("{DA300A9B-F076-47D9-9C9A-1692FD6A0823}");
inline const QString kIID__Registry = QStringLiteral("{B24E1D7F-C26E-4754-89F9-767C421F5346}");

// The installation's own key below SOFTWARE.
inline const QString kDefaultRegistryName = QStringLiteral("Travin Software\\Pelmora");

class __attribute__((visibility("default"))) Registry : public virtual com::Object {
public:
    // Opens (or creates) the default key for reading; raises 0x80047D00 (source "Registry") when
    // it can be neither opened nor created.
    Registry();
    ~Registry() override;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // "SOFTWARE\" followed by the name.
    QString Name() const { return m_path; }
    // Opens or creates SOFTWARE\NewName with read access (and write access when ReadWrite is
    // true); raises 0x80047D00 (source "Registry") when that fails.
    void setName(const QString& NewName);

    bool ReadWrite() const { return m_readWrite; }
    // Reopens the key with the new access when it changes. When write access cannot be had, the
    // key stays open for reading and ReadWrite stays false.
    void setReadWrite(bool NewRW);

    // The value Name of the key, or of its subkey SubKey: text (environment references expanded),
    // a Long for a number, Empty for anything else, a missing value or subkey, or any error.
    com::Variant Value(const QString& Name, const QString& SubKey = QString()) const;
    // Writes Integer and Long as numbers and text as text; other kinds are not written. Never
    // raises: a failed write is logged.
    void setValue(const QString& Name, const QString& SubKey, const com::Variant& NewValue);
    void setValue(const QString& Name, const com::Variant& NewValue) { setValue(Name, QString(), NewValue); }
    // As setValue, but raises 0x80047D00 (source "Registry") with the reason when the value could
    // not be written, a kind that is not written included.
    void setValueChecked(const QString& Name, const QString& SubKey, const com::Variant& NewValue);

private:
    QString m_path;
    RegKey m_key = 0;
    bool m_readWrite = false;
};

} // namespace PelmoraData
