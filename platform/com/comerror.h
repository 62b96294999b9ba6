#pragma once
// Errors crossing component boundaries. One exception type carries every failure the system
// raises: VB runtime errors keep their small numbers (5, 6, 9, 13, 91, 429, 457), application
// errors are 0x80040000 + a string-table number, database errors carry the engine's code.
#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace com {

class ComError : public std::exception {
public:
    ComError(int32_t number, QString source, QString description);
    int32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int32_t m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

// Standard VB runtime error numbers used across the libraries.
enum VbError : int32_t {
    vbeReturnWithoutGosub = 3,
    vbeInvalidCall = 5,      // invalid procedure call or argument
    vbeOverflow = 6,
    vbeOutOfMemory = 7,
    vbeSubscript = 9,        // subscript out of range
    vbeDivByZero = 11,
    vbeTypeMismatch = 13,
    vbeInvalidNull = 94,     // invalid use of Null
    vbeObjectNotSet = 91,
    vbeInvalidPropertyValue = 380,
    vbeCantCreate = 429,     // component can't create object
    vbeNoSuchMember = 438,
    vbeKeyExists = 457,      // key already associated with an element of this collection
    vbePrinterProperty = 483, // the printer driver does not support the property
};

constexpr int32_t kAppErrorBase = static_cast<int32_t>(0x80040000u);

// 0x80040000 + n for string-table number n.
constexpr int32_t appErrorNumber(int32_t n) { return static_cast<int32_t>(0x80040000u + static_cast<uint32_t>(n)); }

// The standard VB text for a runtime error number ("" for numbers it does not know).
QString vbErrorText(int32_t number);

[[noreturn]] void raiseVb(int32_t number, const QString& source = QString());
[[noreturn]] void raiseApp(int32_t n, const QString& source, const QString& description);

} // namespace com
