/*
 * Keeps one key handle open and reads and writes values through it, or through a subkey handle
 * that lives for a single call. The path and the access flag are stored beside the handle, so that
 * the key can be reopened with other access. A checked write reports its failure as a ComError
 * with a fixed source name, and the plain write turns that error into a log line.
 */
#include "data/Registry.h"

#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

namespace PelmoraData {

namespace {

const QString kRegistrySource = QStringLiteral("Registry");

QString openFailureText(const QString& path, bool write)
{
    return QStringLiteral("The machine settings key %1 cannot be %2.")
        .arg(path, write ? QStringLiteral("opened for writing") : QStringLiteral("opened or created"));
}

} // namespace

Registry::Registry()
{
    setName(kDefaultRegistryName);
}

Registry::~Registry()
{
    if (m_key != 0)
        CloseRegKey(m_key);
}

void Registry::setName(const QString& NewName)
{
    m_path = QStringLiteral("SOFTWARE\\") + NewName;
    if (m_key != 0)
        CloseRegKey(m_key);
    // The old handle is already closed, so a failure leaves m_key at 0: reads then give Empty and
    // checked writes raise. In the constructor nothing leaks either.
    m_key = CreateRegKey(HKEY_LOCAL_MACHINE, m_path, m_readWrite);
    if (m_key == 0)
        throw com::ComError(kWin32RegistryError, kRegistrySource, openFailureText(m_path, m_readWrite));
}

void Registry::setReadWrite(bool NewRW)
{
    if (NewRW == m_readWrite)
        return;
    // The new handle is obtained before the old one is given up, so a refused change to write
    // access leaves the current handle in use.
    const RegKey reopened = CreateRegKey(HKEY_LOCAL_MACHINE, m_path, NewRW);
    if (reopened == 0) {
        // Without write access the key stays open for reading, so settings still read.
        if (!NewRW) {
            if (m_key != 0)
                CloseRegKey(m_key);
            m_readWrite = false;
        }
        return;
    }
    if (m_key != 0)
        CloseRegKey(m_key);
    m_key = reopened;
    m_readWrite = NewRW;
}

com::Variant Registry::Value(const QString& Name, const QString& SubKey) const
{
    if (m_key == 0)
        return com::Variant();
    if (SubKey.isEmpty())
        return ReadRegValue(m_key, Name);
    RegKey sub = OpenRegKey(m_key, SubKey, false);
    if (sub == 0)
        return com::Variant();
    com::Variant v = ReadRegValue(sub, Name);
    CloseRegKey(sub);
    return v;
}

void Registry::setValueChecked(const QString& Name, const QString& SubKey, const com::Variant& NewValue)
{
    try {
        if (m_key == 0)
            throw com::ComError(kWin32RegistryError, kRegistrySource, openFailureText(m_path, false));
        if (SubKey.isEmpty()) {
            WriteRegValueChecked(m_key, Name, NewValue);
            return;
        }
        RegKey sub = CreateRegKey(m_key, SubKey, true);
        if (sub == 0)
            throw com::ComError(kWin32RegistryError, kRegistrySource,
                                openFailureText(m_path + QLatin1Char('\\') + SubKey, true));
        try {
            WriteRegValueChecked(sub, Name, NewValue);
        } catch (...) {
            // The subkey handle belongs to this call and must be closed on the failure path too.
            CloseRegKey(sub);
            throw;
        }
        CloseRegKey(sub);
    } catch (const com::ComError& e) {
        // Number and text are kept, but the source becomes Registry whichever helper raised the
        // error.
        throw com::ComError(e.number(), kRegistrySource, e.description());
    }
}

void Registry::setValue(const QString& Name, const QString& SubKey, const com::Variant& NewValue)
{
    try {
        setValueChecked(Name, SubKey, NewValue);
    } catch (const com::ComError& e) {
        WriteLog(1, QStringLiteral("ERROR: Registry value %1 not written: %2").arg(Name, e.description()));
    }
}

} // namespace PelmoraData
