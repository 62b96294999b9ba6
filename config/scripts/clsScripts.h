#pragma once
// clsScripts: runs SQL script files against a database. Under a base folder, a folder named after
// the database's provider ("SQLOLEDB.1", "Microsoft.Jet.OLEDB.4.0") holds numbered folders 0, 1,
// 2, ...; Execute runs every regular file of each in name order, folder after folder, up to the
// first missing number. A script is the whole UTF-8 text of its file, sent as one text command
// (several statements are fine on both engines). A name ending in ".sql" loses that ending; a
// name beginning with ";" is unchecked: its failure is reported by OnAfterScript only.
//
// Listeners hear OnBeforeScript, OnAfterScript and OnError with by-reference arguments; an
// exception a listener throws ends Execute and reaches its caller.
#include "platform/com/events.h"
#include "platform/com/object.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>

namespace Velkor {
class Database;
}

namespace PelmoraConfig {

class IScriptsEvents {
public:
    virtual ~IScriptsEvents() = default;
    // Before a script runs; Checked (true unless the name began with ";") may be changed, and
    // then decides whether a failure of this script is reported.
    virtual void OnBeforeScript(QString& Name, QString& Path, bool& Checked) {}
    // After every script that ran; Result is its error number (0: success).
    virtual void OnAfterScript(QString& Name, int32_t& Result) {}
    // After a checked script failed; Name is the file's own name.
    virtual void OnError(QString& Name, int32_t& Number, QString& Source, QString& Description) {}
};

class clsScripts : public com::Object {
public:
    // The version every script has unless one was stored for it.
    static inline const QString kDefaultVersion = QStringLiteral("0.00.000");

    com::EventSource<IScriptsEvents>& Events() { return m_events; }

    // The version stored for Provider\Name; "" when none.
    QString Version(const QString& Provider, const QString& Name) const;
    void setVersion(const QString& Provider, const QString& Name, const QString& NewVersion);

    // Runs the script folders of DB's provider under Path (empty: the program's folder). A script
    // whose version is below OldVersion is skipped. False when a checked script failed; True also
    // when there is no provider folder.
    bool Execute(Velkor::Database& DB, const QString& Path = QString(), const QString& OldVersion = QString());

    // Runs ScriptText on DB's open connection; a failure reaches the caller. 0.
    int32_t ExecuteScript(Velkor::Database& DB, const QString& ScriptText);

private:
    static QString key(const QString& Provider, const QString& Name);

    QHash<QString, QString> m_versions;
    com::EventSource<IScriptsEvents> m_events;
};

} // namespace PelmoraConfig
