/*
 * Passes log entries to one process-wide sink, whose pointer installed() holds. writeAppLog reads
 * that pointer for each entry and falls back to its own syslog sink when it is null.
 * ScopedAppLogSink puts back the pointer it found, so nested scopes must end in the reverse order
 * of their making.
 */
#include "platform/win32/applog.h"

#include <syslog.h>

namespace win32 {

namespace {
std::shared_ptr<LogSink>& installed()
{
    static std::shared_ptr<LogSink> sink;
    return sink;
}
} // namespace

LogSink::~LogSink() = default;

void SyslogSink::write(LogLevel level, const QString& source, const QString& text)
{
    // The static's initialiser runs once per process, so openlog is called before the first entry
    // and not again, however many sinks exist.
    static const bool opened = [] {
        openlog("pelmora", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    const QByteArray line = (source.isEmpty() ? text : source + QLatin1String(": ") + text).toUtf8();
    // The text goes in as an argument, never as the format.
    syslog(level == LogLevel::Error ? LOG_ERR : LOG_INFO, "%s", line.constData());
}

void MemoryLogSink::write(LogLevel level, const QString& source, const QString& text)
{
    m_entries.push_back({level, source, text});
}

void writeAppLog(LogLevel level, const QString& source, const QString& text)
{
    static SyslogSink syslogSink;
    if (const auto& sink = installed())
        sink->write(level, source, text);
    else
        syslogSink.write(level, source, text);
}

void setAppLogSink(std::shared_ptr<LogSink> sink) { installed() = std::move(sink); }

ScopedAppLogSink::ScopedAppLogSink(std::shared_ptr<LogSink> sink) : m_previous(installed())
{
    installed() = std::move(sink);
}

ScopedAppLogSink::~ScopedAppLogSink() { installed() = std::move(m_previous); }

} // namespace win32
