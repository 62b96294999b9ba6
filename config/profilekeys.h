#pragma once
// The shared folder's files and the keys of its profile file Pelmora.ini, for the whole system.
// A key lives in this computer's section (its name) unless it is one of section "SERVER".
#include <QString>

namespace PelmoraConfig {

inline const QString kProfileFile = QStringLiteral("Pelmora.ini");
inline const QString kDataLinkFile = QStringLiteral("Pelmora.udl");
inline const QString kDatabaseFile = QStringLiteral("Pelmora.mdb");
inline const QString kItemLogFile = QStringLiteral("Pelmora.log");
// The share name of the shared folder.
inline const QString kShareName = QStringLiteral("PELMORA");

inline const QString kServerSection = QStringLiteral("SERVER");

// This computer's section.
inline const QString kKeyState = QStringLiteral("State");           // "Done" or "Boot"
inline const QString kKeyStart = QStringLiteral("Start");
inline const QString kStateDone = QStringLiteral("Done");
inline const QString kStateBoot = QStringLiteral("Boot");
// Section "SERVER" (kKeySharedFolder also names a key of this computer's section).
inline const QString kKeySharedFolder = QStringLiteral("SharedFolder");
inline const QString kKeyLocalFolder = QStringLiteral("LocalFolder");
inline const QString kKeyMachine = QStringLiteral("Machine");
inline const QString kKeyDatabase = QStringLiteral("Database");
inline const QString kKeyInstall = QStringLiteral("Install");
inline const QString kKeyUpgrade = QStringLiteral("Upgrade");
inline const QString kKeyConvert = QStringLiteral("Convert");
inline const QString kKeyMsdeInst = QStringLiteral("MSDEINST");
inline const QString kKeyMsdeParm = QStringLiteral("MSDEPARM");
inline const QString kKeyMsdeOwner = QStringLiteral("MSDE_OWNER");
inline const QString kKeyMsdeUseSa = QStringLiteral("MSDE_USE_SA");
inline const QString kKeySqlConnect = QStringLiteral("SQLCONNECT");
inline const QString kKeyDbState = QStringLiteral("DB State");

// Machine settings (the installation's key) the tool reads besides those of the data layer:
// Share, a number: 0 never shares the shared folder; missing or 1 shares it.
inline const QString kSettingShare = QStringLiteral("Share");
inline const QString kSettingSharedFolder = QStringLiteral("SharedFolder");

} // namespace PelmoraConfig
