#include "data/modPelmoraData.h"

#include "platform/com/comerror.h"

namespace PelmoraData {

namespace {

struct LogOutput {
    LogSink sink;        // a test's capture, when set
    bool started = false; // the application log has been started
    QString file;
};

LogOutput& output()
{
    static LogOutput o;
    return o;
}

void writeApplicationLog(LogEntryType type, const QString& line)
{
    // TODO(datacore): the platform's application log
    (void)type;
    (void)line;
}

} // namespace

LogState& logState()
{
    static LogState state;
    return state;
}

void SetLogFields(const QString& moduleTag, const QString& operation)
{
    logState().moduleTag = moduleTag;
    logState().operation = operation;
}

void SetLogID(int32_t id)
{
    logState().idField = QString::number(id);
}

void SetLogName(const QString& name)
{
    logState().nameField = name;
}

QString LogLine(const QString& text)
{
    const LogState& s = logState();
    return s.moduleTag + QLatin1Char('-') + s.context + QLatin1Char('-') + s.operation + QStringLiteral(": ") + text +
           QLatin1Char('(') + s.idField + QLatin1Char('/') + s.nameField + QLatin1Char(')');
}

void WriteLog(int32_t Level, const QString& Text)
{
    const int32_t level = logState().level;
    if (level <= 0 || Level > level)
        return;
    const LogEntryType type = Level == 0 ? LogEntryType::Error : LogEntryType::Information;
    const QString line = LogLine(Text);
    LogOutput& o = output();
    if (o.sink) {
        o.sink(type, line);
        return;
    }
    if (o.started)
        writeApplicationLog(type, line);
}

LogSink SetLogSink(LogSink sink)
{
    LogSink previous = std::move(output().sink);
    output().sink = std::move(sink);
    return previous;
}

void StartApplicationLog(const QString& logFile)
{
    output().file = logFile;
    output().started = true;
}

bool ApplicationLogStarted()
{
    return output().started;
}

LogCapture::LogCapture() : m_entries(std::make_shared<std::vector<Entry>>())
{
    auto entries = m_entries;
    m_previous = SetLogSink([entries](LogEntryType type, const QString& line) { entries->push_back({type, line}); });
}

LogCapture::~LogCapture()
{
    SetLogSink(std::move(m_previous));
}

QStringList LogCapture::lines() const
{
    QStringList out;
    for (const Entry& e : *m_entries)
        out << e.line;
    return out;
}

QString FitToSize(const QString& Text, int32_t size)
{
    QString doubled = Text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return doubled.left(qMax(0, size));
}

QString KeyText(int32_t Number)
{
    return QLatin1Char('~') + QString::number(Number);
}

} // namespace PelmoraData
