/*
 * Builds the one exception type the components throw and supplies the VB text for runtime error
 * numbers. The raise functions put number, source and description together and throw, so they do
 * not return to the caller.
 */
#include "platform/com/comerror.h"

namespace com {

ComError::ComError(int32_t number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
    // Formatted once here so that what() can hand out a pointer without allocating. Source "A.B"
    // with number 13 gives "A.B (13): Type mismatch".
    m_what = QStringLiteral("%1 (%2): %3")
                 .arg(m_source)
                 .arg(static_cast<qint64>(m_number))
                 .arg(m_description)
                 .toStdString();
}

QString vbErrorText(int32_t number)
{
    switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 75: return QStringLiteral("Path/File access error");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 94: return QStringLiteral("Invalid use of Null");
    case 380: return QStringLiteral("Invalid property value");
    case 429: return QStringLiteral("ActiveX component can't create object");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 457: return QStringLiteral("This key is already associated with an element of this collection");
    case 483: return QStringLiteral("Printer driver does not support the property");
    // An unlisted number is still raised by raiseVb, only with an empty description.
    default: return QString();
    }
}

void raiseVb(int32_t number, const QString& source)
{
    throw ComError(number, source, vbErrorText(number));
}

void raiseApp(int32_t n, const QString& source, const QString& description)
{
    // The sum is taken unsigned and comes out negative as int32_t: n = 1 gives 0x80040001, which
    // is -2147221503.
    throw ComError(appErrorNumber(n), source, description);
}

} // namespace com
