#pragma once
// The data layer's log lines and numbered errors, and the small text helpers its collections
// share. The log state (level and the fields that every line carries) is one copy for the whole
// library: every Root and collection of a program writes through it, and a member that calls
// another one carries the callee's fields in its own later lines. Lines go to the application
// log, which is syslog on every machine this runs on (the log file a platform without one would
// need is never written); tests capture them with LogCapture.
#include "platform/win32/applog.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ado {
class Field;
}

namespace PelmoraData {

class Root;

// The library's title: the source of its numbered errors.
inline const QString kLibraryTitle = QStringLiteral("PelmoraData");

// The text of "File not found" (error 53) raised by a restore, followed by the missing file's path.
inline constexpr int32_t kTextFileNotFound = 4900;

// Library-wide log state; starts empty and at level 0.
struct LogState {
    int32_t level = 0;  // 0 writes nothing; 1 writes level-1 lines; 2 writes all
    QString moduleTag;  // "DAT-ROOT", "DAT-TYP", ...
    QString context;    // always empty
    QString operation;  // "LOGVERIFY", "ENUM", ...
    QString idField;    // decimal key of the item concerned
    QString nameField;  // name of the item concerned
};

// The module tags, one per class that sets the log fields.
namespace LogTag {
inline const QString Root = QStringLiteral("DAT-ROOT");
inline const QString Types = QStringLiteral("DAT-TYP");
inline const QString Groups = QStringLiteral("DAT-GRP");
inline const QString Names = QStringLiteral("DAT-NAM");
inline const QString Accounts = QStringLiteral("DAT-ACC");
inline const QString Events = QStringLiteral("DAT-EVT");
inline const QString Clusters = QStringLiteral("DAT-CLU");
} // namespace LogTag

// The operation words of each module tag, spelled as the log has always spelled them (Types and
// Names write "UDPATE"; log readers search for that).
QStringList OperationWords(const QString& moduleTag);

LogState& logState();

// Sets the module tag and operation word on entry of a logging member.
void SetLogFields(const QString& moduleTag, const QString& operation);
// Sets the id field to the decimal text of a key, and the name field.
void SetLogID(int32_t id);
void SetLogName(const QString& name);

// The line as WriteLog builds it from the current fields.
QString LogLine(const QString& text);

// Writes one line to the application log (syslog, source "PelmoraData") when Level is not above
// the log level and the level is above 0: as an error entry for Level 0, an information entry
// otherwise.
void WriteLog(int32_t Level, const QString& Text);

// Collects the lines this library writes to the application log while it lives (tests). It
// puts a memory sink in place of syslog for the whole process and restores the previous sink.
class LogCapture {
public:
    struct Entry {
        win32::LogLevel type;
        QString line;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The entries whose source is this library, in the order written.
    std::vector<Entry> entries() const;
    QStringList lines() const;
    void clear();

private:
    std::shared_ptr<win32::MemoryLogSink> m_sink;
    std::unique_ptr<win32::ScopedAppLogSink> m_scope;
};

// Raises 0x80040000 + Number with Source (default the library's title) and Description (default
// string Number of Root's current resources), after logging it at level 1. Number 0: nothing.
void RaiseDataError(Root* root, int32_t Number, const QString& Source = QString(),
                    const QString& Description = QString());

// A text's length in characters, as the database counts a column's size: a surrogate pair (a
// character outside the Basic Multilingual Plane) counts once.
int32_t CharLength(const QString& Text);
// The first Count characters of Text, never ending inside a surrogate pair.
QString LeftChars(const QString& Text, int32_t Count);

// SQL-literal escaping cut to the field's defined size. Nothing here uses it: parameters are
// always bound, and doubled apostrophes in a bound value would be stored as they are.
QString FitToField(const QString& Text, const ado::Field& Field);
// The same rule on a plain size, which FitToField applies.
QString FitToSize(const QString& Text, int32_t size);

// "" for a Null field, else the value's text.
QString FieldText(const ado::Field& Field);

// "~" followed by the number in decimal: the key of an item in lists and the permission maps.
QString KeyText(int32_t Number);

} // namespace PelmoraData
