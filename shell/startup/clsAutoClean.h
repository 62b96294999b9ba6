#pragma once
// The daily backup of the shared database. Start-up runs Clean once while the message window
// says so. Whether a backup is due is decided from two shared settings of the database, read
// afresh at each check, so the first workstation that starts on a due day makes the backup for
// all and later starts that day find it made. The storage providers keep a backup whole (each
// writes the new one beside the old and moves it in place only when complete; the file provider
// answers False while another client has a unit of work open), so simultaneous starts cannot
// leave a broken backup.
#include "interfaces/ITravinStorage.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace PelmoraShell {

// The shared settings of the backup.
inline const QString kAutoCleanInterval = QStringLiteral("AutoClean.Intervall"); // days between backups
inline const QString kAutoCleanLast = QStringLiteral("AutoClean.Last");          // "yyyy.mm.dd"
// The backup's name: this followed by the provider's Name.
inline const QString kAutoBackupPrefix = QStringLiteral("AUTOBAK.");

class clsAutoClean {
public:
    // The storage provider to back up with; nullptr: none, so no backup.
    using ProviderSource = std::function<TravinLib::ITravinStoragePtr()>;

    // The provider comes from Root.Storage(Root.Database) of the program's Root.
    clsAutoClean();
    explicit clsAutoClean(ProviderSource provider);

    // Makes the backup when it is due and records the day when the provider made it. Every
    // failure is shown through ShowError and Clean returns.
    void Clean();

    // The due check on its own, in its own unit of work "CheckDate": reads the settings afresh,
    // stores "1" for a missing or unreadable interval, and answers whether the number of day
    // boundaries from the last backup to now (the common clock) is at least the interval. Only
    // starting the unit of work raises; every later failure is passed over.
    bool CheckDate();

    // The day of the last backup as the due check read it: the zero date until then, and when the
    // setting is missing or not "yyyy.mm.dd".
    double LastDate() const { return m_last; }

    // "yyyy.mm.dd" as a date; nothing else gives the zero date.
    static double ParseDay(const QString& text);
    // The interval a setting's text gives (numeric text taken to the nearest whole number, as
    // CLng does); nothing when it is not numeric or lies outside 32 bits.
    static std::optional<int32_t> ParseInterval(const QString& text);

private:
    void RecordDay();

    ProviderSource m_provider;
    double m_last = 0.0;
};

} // namespace PelmoraShell
