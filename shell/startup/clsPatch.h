#pragma once
// The patch finder: update programs an administrator put into the shared folder, named stem +
// version + "." + extension ("Pelmora Patch.4.01.597.run"). It tells which one is newer than the
// running release and starts it.
//
// The shared folder is writable by every client, so a file found there is never run on its name
// alone. The machine settings key SOFTWARE\Travin Software\Pelmora\Patches lists the allowed
// patches, one text value each: the name is the version text, the data the lowercase hex SHA-256
// of the file. The list counts only while the machine settings file is owned by root or by the
// user running the program and neither it nor its folder is writable by group or others. Recent
// offers listed versions only; Apply copies the file into a new private folder below
// $XDG_CACHE_HOME/pelmora, hashes the copy and starts the copy only when the digest matches.
//
// Version numbers: (major × 100 + minor) × 1000 + revision, minor 0-99, revision 0-999.
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace PelmoraShell {

// The machine settings key of the allowed patches.
inline const QString kPatchesKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora\\Patches");

class clsPatch {
public:
    // Starts a program detached in a working folder; answers as ShellOpen does (above 32: started).
    using Starter = std::function<int32_t(const QString& File, const QString& Folder)>;
    // The running release as "major.minor.revision" text.
    using VersionSource = std::function<QString()>;

    // The result of Apply when the patch was not started for a reason of its own.
    static constexpr int32_t kRefused = 5;

    // Starts patches with ShellOpen; the running release is Root.Version of the program's Root.
    clsPatch();

    // Setting any of the three stores it and, once all three are non-empty, scans the folder
    // again. A missing folder raises 76, two files of one version 457; the found set is then empty.
    QString Path() const { return m_path; }
    void setPath(const QString& NewPath);
    QString BaseName() const { return m_baseName; }
    void setBaseName(const QString& NewBaseName);
    QString Extension() const { return m_extension; }
    void setExtension(const QString& NewExtension);

    // The version number at a 1-based position (9 when there is none) or under its version text
    // (5 when there is none).
    int32_t Item(const com::Variant& Index) const;
    int32_t Count() const { return static_cast<int32_t>(m_found.size()); }
    // The found version numbers in the order the folder listed their files.
    std::vector<int32_t> NewEnum() const;

    // The newest listed version of the running major release when it is newer than the running
    // release, else 0.
    int32_t Recent() const;
    // -1 for a version that was not found. Otherwise starts the checked copy of its file (see
    // above) in the folder "/" and returns the starter's answer, or kRefused with a level-0 log
    // line naming the file, the version and the reason.
    int32_t Apply(int32_t VerNo);
    // The creation date of the version's file; the zero date when it cannot be read.
    double PatchDate(int32_t VerNo) const;
    // "4.01.597"; "4.02" when the revision is 0.
    static QString PatchID(int32_t VerNo);
    // The version number of a version text; -1 when it is not two or three dot-separated runs of
    // digits with a minor below 100 and a revision below 1000.
    static int32_t Parse(const QString& Version);

    // The allowed patches (version number -> digest) as the machine settings list them, or none
    // when the settings file may not be trusted (one level-0 log line then says why). Entries
    // with a name that is no version or a digest that is no SHA-256 are left out and logged.
    static std::map<int32_t, QString> AllowedPatches();

    // Seams for tests.
    void setStarter(Starter starter) { m_starter = std::move(starter); }
    void setVersionSource(VersionSource source) { m_version = std::move(source); }

    // The file a found version came from; empty when the version was not found.
    QString FileOf(int32_t VerNo) const;
    // Why the last Apply started nothing; empty when it started the patch or found no version.
    QString LastReason() const { return m_lastReason; }

private:
    struct Found {
        int32_t number;
        QString file;
    };
    void Rescan();
    const Found* find(int32_t VerNo) const;

    QString m_path;
    QString m_baseName;
    QString m_extension;
    std::vector<Found> m_found;
    Starter m_starter;
    VersionSource m_version;
    QString m_lastReason;
};

// The stem and extension of the patch programs in the shared folder.
inline const QString kPatchBaseName = QStringLiteral("Pelmora Patch.");
inline const QString kPatchExtension = QStringLiteral("run");

// Offers the newest listed patch in Folder: a Yes/No question (title 1900; 1901 with the version
// and the file's short date, 1902, 1903). Yes applies it and, once it started, ends the program
// through EndProgram(0); when it did not start, the reason is shown and start-up goes on. A
// failure of the patch finder (a missing folder, two files of one version) is logged and nothing
// is offered. Never raises.
void CheckPatch(const QString& Folder);

} // namespace PelmoraShell
