#pragma once
// Private to Velkor: the library's entries in the platform's application log, under its own
// name. Secrets never reach it.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcVelkor)

namespace Velkor {

void logEntry(const QString& text);

} // namespace Velkor
