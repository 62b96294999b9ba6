#pragma once
// The data layer's log lines and numbered errors, and the small text helpers its collections
// share. The log state (level and the fields that every line carries) is one copy for the whole
// library: every Root and collection of a program writes through it, and a member that calls
// another one carries the callee's fields in its own later lines. Lines go to the library's
// application log; tests install a capture sink in its place.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace ado {
class Field;
}

namespace PelmoraData {

class Root;

// The library's title: the source of its numbered errors.
inline const QString kLibraryTitle = QStringLiteral("PelmoraData");

// Library-wide log state; starts empty and at level 0.
struct LogState {
    int32_t level = 0;  // 0 writes nothing; 1 writes level-1 lines; 2 writes all
    QString moduleTag;  // "DAT-ROOT", "DAT-TYP", ...
    QString context;    // always empty
    QString operation;  // "LOGVERIFY", "ENUM", ...
    QString idField;    // decimal key of the item concerned
    QString nameField;  // name of the item concerned
};

LogState& logState();

// Sets the module tag and operation word on entry of a logging member.
void SetLogFields(const QString& moduleTag, const QString& operation);
// Sets the id field to the decimal text of a key, and the name field.
void SetLogID(int32_t id);
void SetLogName(const QString& name);

// The line as WriteLog builds it from the current fields.
QString LogLine(const QString& text);

// Writes one line when Level is not above the log level (and the level is above 0): as an error
// entry for Level 0, an information entry otherwise.
void WriteLog(int32_t Level, const QString& Text);

// Where log lines go. The default writes to the library's application log once it has been
// started; a test puts a capture sink in its place.
enum class LogEntryType { Error, Information };
using LogSink = std::function<void(LogEntryType type, const QString& line)>;
// Replaces the sink; an empty function restores the application log. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

// Starts the application log (syslog; the file is where a platform without one would write).
void StartApplicationLog(const QString& logFile);
bool ApplicationLogStarted();

// Collects the written lines while it lives (tests).
class LogCapture {
public:
    struct Entry {
        LogEntryType type;
        QString line;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<Entry>& entries() const { return *m_entries; }
    QStringList lines() const;
    void clear() { m_entries->clear(); }

private:
    std::shared_ptr<std::vector<Entry>> m_entries;
    LogSink m_previous;
};

// Raises 0x80040000 + Number with Source (default the library's title) and Description (default
// string Number of Root's current resources), after logging it at level 1. Number 0: nothing.
void RaiseDataError(Root* root, int32_t Number, const QString& Source = QString(),
                    const QString& Description = QString());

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
