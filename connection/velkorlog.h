#pragma once
// Private to Velkor: the library's entries in the platform's application log, under its own
// name ("Velkor"). Secrets never reach it.
#include <QString>

namespace Velkor {

void logEntry(const QString& text);

} // namespace Velkor
