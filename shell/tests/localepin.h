#pragma once
// Test helpers of the time scales and settings. Pins the locale for a test: QLocale's default (first day of the week, week rule, short and
// long forms, decimal mark) and the date formatter's names, restoring both afterwards.
#include "common/format.h"

#include <QLocale>
#include <QString>
#include <ostream>

// QString in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace PelmoraShell::testing {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale)
        : m_default(QLocale()), m_formatter(common::DateFormatter::instance().locale())
    {
        QLocale::setDefault(locale);
        common::DateFormatter::instance().setLocale(locale);
    }
    ~ScopedLocale()
    {
        QLocale::setDefault(m_default);
        common::DateFormatter::instance().setLocale(m_formatter);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale m_default;
    QLocale m_formatter;
};

inline QLocale danish() { return QLocale(QLocale::Danish, QLocale::Denmark); }
inline QLocale unitedStates() { return QLocale(QLocale::English, QLocale::UnitedStates); }

} // namespace PelmoraShell::testing
