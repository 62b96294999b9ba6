#pragma once
// The application log: error and information entries of the programs, sent to syslog (facility
// user, identity "pelmora", with the process id) in place of the Windows event log. Tests install
// a MemoryLogSink to see what was written. Callers never pass secrets to it.
#include <QString>
#include <memory>
#include <vector>

namespace win32 {

enum class LogLevel { Error, Information };

class LogSink {
public:
    virtual ~LogSink();
    virtual void write(LogLevel level, const QString& source, const QString& text) = 0;
};

// Writes to syslog.
class SyslogSink final : public LogSink {
public:
    void write(LogLevel level, const QString& source, const QString& text) override;
};

// Keeps the entries in memory.
class MemoryLogSink final : public LogSink {
public:
    struct Entry {
        LogLevel level;
        QString source;
        QString text;
    };
    void write(LogLevel level, const QString& source, const QString& text) override;
    const std::vector<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};

// Writes one entry to the current sink (syslog unless one was installed).
void writeAppLog(LogLevel level, const QString& source, const QString& text);

// Installs a sink for the whole process; nullptr goes back to syslog.
void setAppLogSink(std::shared_ptr<LogSink> sink);

// Installs a sink while it lives, then restores the previous one.
class ScopedAppLogSink {
public:
    explicit ScopedAppLogSink(std::shared_ptr<LogSink> sink);
    ~ScopedAppLogSink();
    ScopedAppLogSink(const ScopedAppLogSink&) = delete;
    ScopedAppLogSink& operator=(const ScopedAppLogSink&) = delete;

private:
    std::shared_ptr<LogSink> m_previous;
};

} // namespace win32
