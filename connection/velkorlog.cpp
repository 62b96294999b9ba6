#include "connection/velkorlog.h"

Q_LOGGING_CATEGORY(lcVelkor, "pelmora.velkor")

namespace Velkor {

void logEntry(const QString& text)
{
    qCWarning(lcVelkor).noquote() << text;
}

} // namespace Velkor
