/*
 * Copies, compares, prints and converts automation values, and stores the one- or two-dimensional
 * arrays they may hold. Numeric conversions share numberOf, which maps a value of any convertible
 * kind to a double; the callers then round and range-check it for their own result type. Text
 * output runs the other way through numberText and dateText. Failed conversions leave through
 * raiseVb with a VB error, while the parse helpers return false and let the caller choose the
 * error. Nothing here keeps state between calls.
 */
#include "platform/com/variant.h"

#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace com {

// Null is a tag of its own and not the default state, so type() can tell it from the Empty that a
// plain Variant() holds.
Variant Variant::null()
{
    Variant v;
    v.m_v = NullT{};
    return v;
}

Variant Variant::missing()
{
    Variant v;
    v.m_v = MissingT{};
    return v;
}

// Starts out Empty and hands the work to the assignment operator, so the cloning of arrays is
// written once.
Variant::Variant(const Variant& o)
{
    *this = o;
}

// Copies by value. The held unique_ptr makes the std::variant itself non-copyable, so an array is
// cloned explicitly, and its element vector copies each Variant in turn, which clones nested
// arrays too. An object is copied as a shared pointer: both Variants then refer to the same
// object.
Variant& Variant::operator=(const Variant& o)
{
    if (this == &o)
        return *this;
    if (auto a = std::get_if<std::unique_ptr<SafeArray>>(&o.m_v))
        m_v = std::make_unique<SafeArray>(**a);
    else
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // The visitor is instantiated for the unique_ptr alternative as well, and
                // assigning that from a const reference would not compile. The array case has
                // already been taken at run time.
                if constexpr (!std::is_same_v<T, std::unique_ptr<SafeArray>>)
                    m_v = x;
            },
            o.m_v);
    return *this;
}

Variant::~Variant() = default;

// Slow path of the exact-kind accessors, reached once std::get_if has found another kind.
void Variant::typeMismatch()
{
    using V = decltype(m_v);
    auto at = [](VarType k) { return static_cast<size_t>(k); };
    // type() casts the variant's index straight to VarType, so enum and alternatives must change
    // together: Long is enumerator 4 and int32_t is alternative 4, both counted from 0. Reordering
    // one list alone stops the build here instead of making the kind tests give wrong answers.
    static_assert(std::is_same_v<std::variant_alternative_t<at(VarType::Empty), V>, std::monostate> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Null), V>, NullT> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Missing), V>, MissingT> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Integer), V>, int16_t> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Long), V>, int32_t> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Single), V>, float> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Double), V>, double> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Date), V>, OleDate> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::String), V>, QString> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Boolean), V>, bool> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Object), V>, ObjectPtr> &&
                  std::is_same_v<std::variant_alternative_t<at(VarType::Array), V>, std::unique_ptr<SafeArray>>,
                  "type() reads the kind from the alternative's position");
    raiseVb(vbeTypeMismatch);
}

// Covers the kinds that hold a number themselves. Empty and text are left out although numberOf
// converts them; IsNumeric adds those cases.
bool Variant::isNumber() const
{
    switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::Boolean: return true;
    default: return false;
    }
}

ObjectPtr Variant::objectValue() const { return exact<ObjectPtr>(); }
// Unwraps the owning pointer, so the reference is good only as long as this Variant keeps holding
// the same array.
const SafeArray& Variant::array() const { return *exact<std::unique_ptr<SafeArray>>(); }
SafeArray& Variant::array()
{
    if (auto p = std::get_if<std::unique_ptr<SafeArray>>(&m_v))
        return **p;
    raiseVb(vbeTypeMismatch);
}

// Kinds are compared before values, so Integer 1 differs from Long 1 and Empty from an empty
// string. Null equals Null here, unlike in a VB expression. Two object values are equal when they
// point to the same object.
bool Variant::operator==(const Variant& o) const
{
    if (m_v.index() != o.m_v.index())
        return false;
    // Comparing the unique_ptrs would compare addresses, and two arrays with equal contents would
    // differ. The index test above guarantees that o holds an array too.
    if (auto a = std::get_if<std::unique_ptr<SafeArray>>(&m_v))
        return **a == o.array();
    if (auto d = std::get_if<OleDate>(&m_v))
        return d->value == std::get<OleDate>(o.m_v).value;
    return m_v == o.m_v;
}

// Marks each kind with VB's type characters so that look-alikes stay apart: 5 prints as 5% for
// Integer, 5& for Long, 5! for Single, 5# for Double and in quotes for text.
QString Variant::debugText() const
{
    switch (type()) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Missing: return QStringLiteral("Missing");
    case VarType::Integer: return QStringLiteral("%1%").arg(integerValue());
    case VarType::Long: return QStringLiteral("%1&").arg(longValue());
    case VarType::Single: return numberText(singleValue(), 7) + QLatin1Char('!');
    case VarType::Double: return numberText(doubleValue()) + QLatin1Char('#');
    case VarType::Date: return QLatin1Char('#') + dateText(dateValue()) + QLatin1Char('#');
    case VarType::String: return QLatin1Char('"') + stringValue() + QLatin1Char('"');
    case VarType::Boolean: return boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Object: return objectValue() ? QStringLiteral("Object") : QStringLiteral("Nothing");
    case VarType::Array: {
        const SafeArray& a = array();
        QString s = QStringLiteral("Array(");
        for (int32_t i = 0; i < a.size(); ++i) {
            if (i)
                s += QStringLiteral(", ");
            // Turns the flat position back into subscripts, first index fastest. With bounds 1 to
            // 2 and 1 to 3, i = 3 gives 1 + 3 % 2 = 2 and 1 + 3 / 2 = 2, so element (2, 2). An
            // empty matrix never enters the loop, so the divisor is not zero.
            s += (a.dims() == 1 ? a.at(a.lbound() + i) : a.at(a.lbound(1) + i % a.count(1),
                                                                a.lbound(2) + i / a.count(1)))
                     .debugText();
        }
        return s + QLatin1Char(')');
    }
    }
    return QString();
}

// ---- SafeArray ----

SafeArray SafeArray::vector(int32_t lower, int32_t upper)
{
    SafeArray a;
    a.m_lower = {lower};
    // An upper bound below the lower one means no elements, not a negative count: 0 to 9 gives 10,
    // 5 to 4 gives 0.
    a.m_count = {std::max(0, upper - lower + 1)};
    // resize default-constructs the elements, so each one begins as Empty.
    a.m_data.resize(static_cast<size_t>(a.m_count[0]));
    return a;
}

SafeArray SafeArray::matrix(int32_t lower1, int32_t upper1, int32_t lower2, int32_t upper2)
{
    SafeArray a;
    a.m_lower = {lower1, lower2};
    a.m_count = {std::max(0, upper1 - lower1 + 1), std::max(0, upper2 - lower2 + 1)};
    // Both counts are widened before the multiplication, so the product is not formed in 32 bits.
    a.m_data.resize(static_cast<size_t>(a.m_count[0]) * static_cast<size_t>(a.m_count[1]));
    return a;
}

SafeArray SafeArray::of(std::vector<Variant> values)
{
    SafeArray a;
    // The size has to be read before the vector is moved from. m_lower keeps its default single
    // entry of 0, which makes the result 0-based.
    a.m_count = {static_cast<int32_t>(values.size())};
    a.m_data = std::move(values);
    return a;
}

// Callers count dimensions from 1, as in VB, while the vectors count from 0, hence the dim - 1.
int32_t SafeArray::lbound(int dim) const
{
    if (dim < 1 || dim > dims())
        raiseVb(vbeSubscript);
    return m_lower[dim - 1];
}

// An empty dimension reports one less than its lower bound, for example -1 for lower bound 0, so a
// loop from LBound to UBound runs no times.
int32_t SafeArray::ubound(int dim) const
{
    if (dim < 1 || dim > dims())
        raiseVb(vbeSubscript);
    return m_lower[dim - 1] + m_count[dim - 1] - 1;
}

int32_t SafeArray::count(int dim) const
{
    if (dim < 1 || dim > dims())
        raiseVb(vbeSubscript);
    return m_count[dim - 1];
}

// The one place where subscripts are checked and mapped to a position in m_data. The number of
// subscripts must match the dimensions, so at(i) on a matrix raises the subscript error just as an
// index out of bounds does.
size_t SafeArray::offset(int32_t i, int32_t j, int usedDims) const
{
    if (usedDims != dims())
        raiseVb(vbeSubscript);
    // Subtracted in 64 bits so that a far-off index cannot wrap into the valid range: INT32_MIN
    // with lower bound 1 gives -2147483649, where 32 bits could give 2147483647.
    const int64_t a = static_cast<int64_t>(i) - m_lower[0];
    if (a < 0 || a >= m_count[0])
        raiseVb(vbeSubscript);
    if (usedDims == 1)
        return static_cast<size_t>(a);
    const int64_t b = static_cast<int64_t>(j) - m_lower[1];
    if (b < 0 || b >= m_count[1])
        raiseVb(vbeSubscript);
    // For bounds 1 to 2 and 1 to 3, element (2, 3) has a = 1 and b = 2, so its position is 2 * 2 +
    // 1 = 5, the last of six.
    return static_cast<size_t>(b * m_count[0] + a);
}

// The reference points into m_data, so a later redimPreserve can invalidate it.
Variant& SafeArray::at(int32_t i) { return m_data[offset(i, 0, 1)]; }
const Variant& SafeArray::at(int32_t i) const { return m_data[offset(i, 0, 1)]; }
Variant& SafeArray::at(int32_t i, int32_t j) { return m_data[offset(i, j, 2)]; }
const Variant& SafeArray::at(int32_t i, int32_t j) const { return m_data[offset(i, j, 2)]; }

// Only the slowest-varying dimension can change without moving elements: a 2 by 3 matrix grown to
// 2 by 4 keeps positions 0 to 5 and gains 6 and 7 as Empty. Shrinking drops the tail, and an upper
// bound below the lower one drops everything. The lower bound stays as it was.
void SafeArray::redimPreserve(int32_t upper)
{
    const int last = dims() - 1;
    const int32_t n = std::max(0, upper - m_lower[last] + 1);
    m_count[last] = n;
    size_t total = 1;
    for (int32_t c : m_count)
        total *= static_cast<size_t>(c);
    m_data.resize(total);
}

// The shape counts as well as the contents: the same three elements under bounds 0 to 2 and 1 to 3
// are unequal.
bool SafeArray::operator==(const SafeArray& o) const
{
    return m_lower == o.m_lower && m_count == o.m_count && m_data == o.m_data;
}

// ---- conversions ----

double roundHalfEven(double d)
{
    // 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
    return std::nearbyint(d); // the default rounding mode is to nearest, ties to even
}

// Tries the &H and &O prefixes first and decimal text after that; blank text is not a number. out
// may be overwritten even when the result is false, so callers must test the result before reading
// it.
bool parseNumber(const QString& text, double& out)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int base = s[1].toUpper() == QLatin1Char('H') ? 16 : 8;
        // The value, not the number of digits, picks the width: &HFFFF gives -1 and &H8000 gives
        // -32768, while &H10000 needs 32 bits and gives 65536. &HFFFFFFFF is again -1, and
        // anything larger is refused. A prefix without digits fails the conversion.
        const qulonglong u = s.mid(2).toULongLong(&ok, base);
        if (!ok)
            return false;
        // &H literals are 16- or 32-bit two's complement values, as in VB.
        if (u <= 0xFFFF)
            out = static_cast<double>(static_cast<int16_t>(u));
        else if (u <= 0xFFFFFFFFull)
            out = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(u)));
        else
            return false;
        return true;
    }
    QString t = s;
    t.remove(QLatin1Char(',')); // thousands separators
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

namespace {
// Common first step of the numeric conversions. Empty counts as 0 and True as -1, as in VB. Null
// has an error of its own, while Missing, objects and arrays fall to the type mismatch at the end.
double numberOf(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raiseVb(vbeInvalidNull);
    case VarType::Integer: return v.integerValue();
    case VarType::Long: return v.longValue();
    case VarType::Single: return v.singleValue();
    case VarType::Double: return v.doubleValue();
    case VarType::Date: return v.dateValue();
    case VarType::Boolean: return v.boolValue() ? -1 : 0;
    // Numeric text is tried first, then the words True and False in any case and with surrounding
    // blanks, so " true " gives -1.
    case VarType::String: {
        double d;
        if (parseNumber(v.stringValue(), d))
            return d;
        const QString t = v.stringValue().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        raiseVb(vbeTypeMismatch);
    }
    default: raiseVb(vbeTypeMismatch);
    }
}
} // namespace

int32_t CLng(const Variant& v)
{
    const double d = roundHalfEven(numberOf(v));
    // Written as a negated range so that NaN, which fails both comparisons, raises overflow too
    // and never reaches the cast.
    if (!(d >= static_cast<double>(INT32_MIN) && d <= static_cast<double>(INT32_MAX)))
        raiseVb(vbeOverflow);
    return static_cast<int32_t>(d);
}

int16_t CInt(const Variant& v)
{
    const double d = roundHalfEven(numberOf(v));
    // Tested after rounding: 32767.4 becomes 32767 and fits, 32767.5 goes to the even 32768 and
    // overflows, and -32768.5 goes to the even -32768 and fits.
    if (!(d >= -32768.0 && d <= 32767.0))
        raiseVb(vbeOverflow);
    return static_cast<int16_t>(d);
}

float CSng(const Variant& v)
{
    const double d = numberOf(v);
    // Has to come before the cast, because converting a double beyond the range of float is
    // undefined.
    if (std::fabs(d) > static_cast<double>(FLT_MAX))
        raiseVb(vbeOverflow);
    return static_cast<float>(d);
}

double CDbl(const Variant& v)
{
    return numberOf(v);
}

namespace {
// Accepts at most one date and one time, in either order. The separator inside a part decides its
// form: a colon means a time, hyphens year-month-day, slashes month/day/year. out is written only
// on success.
bool parseDateText(const QString& text, double& out)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    // These defaults are day 0 of the OLE calendar, so a time without a date becomes a plain
    // fraction of a day.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
    bool haveDate = false, haveTime = false;
    QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString ampm;
    // The marker must be a word of its own: "3:05 PM" is read, while "3:05PM" later fails as a
    // minute that is not a number.
    if (!parts.isEmpty() && (parts.last().compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
                             parts.last().compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0)) {
        ampm = parts.takeLast().toUpper();
    }
    // An ISO text such as 2024-03-05T14:30 is split at the T into the same two parts that a blank
    // would give.
    if (parts.size() == 1 && parts[0].contains(QLatin1Char('T'))) {
        const QString p = parts[0];
        parts = {p.section(QLatin1Char('T'), 0, 0), p.section(QLatin1Char('T'), 1)};
    }
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    for (const QString& p : parts) {
        bool ok1 = true, ok2 = true, ok3 = true;
        if (p.contains(QLatin1Char(':'))) {
            if (haveTime)
                return false;
            const QStringList t = p.split(QLatin1Char(':'));
            if (t.size() < 2 || t.size() > 3)
                return false;
            h = t[0].toInt(&ok1);
            mi = t[1].toInt(&ok2);
            if (t.size() == 3)
                se = t[2].toInt(&ok3);
            if (!ok1 || !ok2 || !ok3 || h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 || se < 0)
                return false;
            haveTime = true;
        } else if (p.contains(QLatin1Char('-'))) {
            const QStringList t = p.split(QLatin1Char('-'));
            if (t.size() != 3 || haveDate)
                return false;
            y = t[0].toInt(&ok1);
            mo = t[1].toInt(&ok2);
            d = t[2].toInt(&ok3);
            haveDate = true;
        } else if (p.contains(QLatin1Char('/'))) {
            const QStringList t = p.split(QLatin1Char('/'));
            if (t.size() != 3 || haveDate)
                return false;
            mo = t[0].toInt(&ok1);
            d = t[1].toInt(&ok2);
            y = t[2].toInt(&ok3);
            // The written length decides, not the value: 29 becomes 2029 and 30 becomes 1930, but
            // 0099 stays 99 and is refused by the year test below.
            if (t[2].size() <= 2)
                y += y < 30 ? 2000 : 1900;
            haveDate = true;
        } else {
            return false;
        }
        if (!ok1 || !ok2 || !ok3)
            return false;
    }
    if (!ampm.isEmpty()) {
        // With a marker the hour must be on the 12-hour clock, so 13:00 PM and a marker without a
        // time are refused. After that 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        if (!haveTime || h < 1 || h > 12)
            return false;
        if (ampm == QLatin1String("AM") && h == 12)
            h = 0;
        else if (ampm == QLatin1String("PM") && h != 12)
            h += 12;
    }
    if (haveDate) {
        if (mo < 1 || mo > 12 || d < 1 || y < 100 || y > 9999)
            return false;
        int cy, cm, cd;
        // The test above sets no upper limit on the day. Converting to a day number and back finds
        // a day that the month lacks, leap years included, because it does not come back as
        // itself.
        civilFromDayNumber(oleDayNumber(y, mo, d), cy, cm, cd);
        if (cd != d)
            return false; // 31 April and the like
    }
    out = oleFromCivil({y, mo, d, h, mi, se});
    return true;
}
} // namespace

double CDate(const Variant& v)
{
    double d;
    // Dates and date text return at once; the range test at the end is for numbers and numeric
    // text. Date text is tried first, and only text that is neither raises the mismatch. Empty
    // arrives through numberOf as day 0.
    switch (v.type()) {
    case VarType::Date: return v.dateValue();
    case VarType::String:
        if (parseDateText(v.stringValue(), d))
            return d;
        if (parseNumber(v.stringValue(), d))
            break;
        raiseVb(vbeTypeMismatch);
    default: d = numberOf(v);
    }
    // Rounded to the second first: 2958465.999999 is written as 1/1/10000, which no date reads.
    if (!std::isfinite(d) || !oleDateInRange(d) || !oleDateInRange(roundOleToSecond(d)))
        raiseVb(vbeOverflow);
    return d;
}

// Any number other than zero is True, so "0.5" and "-3" are True. Text that is neither a number
// nor one of the two words is a type mismatch, and Null raises its own error in numberOf.
bool CBool(const Variant& v)
{
    if (v.type() == VarType::String) {
        const QString t = v.stringValue().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (parseNumber(t, d))
            return d != 0;
        raiseVb(vbeTypeMismatch);
    }
    return numberOf(v) != 0;
}

QString numberText(double d, int significantDigits)
{
    // Zero has to leave first: its logarithm is minus infinity, which cannot be cast to int.
    // Negative zero also prints as "0".
    if (d == 0)
        return QStringLiteral("0");
    if (!std::isfinite(d))
        return std::isnan(d) ? QStringLiteral("NaN") : (d > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"));
    const int exp10 = static_cast<int>(std::floor(std::log10(std::fabs(d))));
    // exp10 is the power of ten of the first digit, 3 for 1234.5 and -2 for 0.05. With 15 digits,
    // plain notation serves exponents -18 to 14, so 1E15 prints as "1E+15" while 123456789012345
    // is written in full.
    if (exp10 >= significantDigits || exp10 < -significantDigits + 1 - 4) {
        QString s = QString::number(d, 'E', significantDigits - 1);
        // Trim the mantissa's trailing zeros and write the exponent with at least two digits.
        const int e = static_cast<int>(s.indexOf(QLatin1Char('E')));
        QString mant = s.left(e);
        QString ex = s.mid(e + 1);
        if (mant.contains(QLatin1Char('.'))) {
            while (mant.endsWith(QLatin1Char('0')))
                mant.chop(1);
            if (mant.endsWith(QLatin1Char('.')))
                mant.chop(1);
        }
        // The sign is written apart from the digits, so a positive exponent shows its plus and the
        // padding applies to the bare number, as in "1E+05".
        const QChar sign = ex[0] == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('+');
        int ev = std::abs(ex.toInt());
        return mant + QLatin1Char('E') + sign + QStringLiteral("%1").arg(ev, 2, 10, QLatin1Char('0'));
    }
    // The decimals are the significant digits left after the integer part: 11 for 1234.5 and 16
    // for 0.05 when 15 are asked for. Zeros are then trimmed only behind a point, so 100 keeps its
    // own.
    QString s = QString::number(d, 'f', std::max(0, significantDigits - 1 - exp10));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

QString dateText(double ole)
{
    const CivilDateTime c = civilFromOle(ole);
    const bool hasTime = c.hour || c.minute || c.second;
    // The whole-day part decides on the date. 1.5 gives "12/31/1899 12:00:00 PM", 0.5 only
    // "12:00:00 PM", and 0 itself still gives "12/30/1899", so the result is never empty.
    const bool hasDate = std::trunc(ole) != 0;
    QString out;
    if (hasDate || !hasTime)
        out = QStringLiteral("%1/%2/%3").arg(c.month).arg(c.day).arg(c.year);
    if (hasTime) {
        int h12 = c.hour % 12;
        if (h12 == 0)
            h12 = 12;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QStringLiteral("%1:%2:%3 %4")
                   .arg(h12)
                   .arg(c.minute, 2, 10, QLatin1Char('0'))
                   .arg(c.second, 2, 10, QLatin1Char('0'))
                   .arg(c.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
    return out;
}

QString CStr(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty: return QString();
    case VarType::Null: raiseVb(vbeInvalidNull);
    case VarType::Integer: return QString::number(v.integerValue());
    case VarType::Long: return QString::number(v.longValue());
    // Seven digits hide the noise of widening to double: a Single 0.1 would read 0.100000001490116
    // at fifteen.
    case VarType::Single: return numberText(v.singleValue(), 7);
    case VarType::Double: return numberText(v.doubleValue(), 15);
    case VarType::Date: return dateText(v.dateValue());
    case VarType::String: return v.stringValue();
    case VarType::Boolean: return v.boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    default: raiseVb(vbeTypeMismatch);
    }
}

// Reads the longest numeric start of the text and gives 0 where there is none. Blanks are dropped
// everywhere first, so "1 234" is 1234, but unlike in parseNumber a comma ends the number: "1,234"
// is 1.
double Val(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            s += c;
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const bool hex = s[1].toUpper() == QLatin1Char('H');
        int i = 2;
        // Stops at the first character that is no digit of the base, so "&HFFzz" is read as &HFF,
        // 255. With no digits left parseNumber refuses the text and the result is 0.
        while (i < s.size() && (hex ? isxdigit(s[i].toLatin1()) : (s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('7'))))
            ++i;
        double d;
        return parseNumber(s.left(i), d) ? d : 0.0;
    }
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    const int digitsStart = i;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
        ++i;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
            ++i;
    }
    // A sign alone or a lone point is no number, while ".5" and "5." are.
    if (i == digitsStart || (i == digitsStart + 1 && s[digitsStart] == QLatin1Char('.')))
        return 0.0;
    int end = i;
    if (i < s.size() && (s[i].toUpper() == QLatin1Char('E') || s[i].toUpper() == QLatin1Char('D'))) {
        int j = i + 1;
        if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        const int expStart = j;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128)
            ++j;
        if (j > expStart)
            end = j;
    }
    QString num = s.left(end);
    num.replace(QLatin1Char('D'), QLatin1Char('E')).replace(QLatin1Char('d'), QLatin1Char('E'));
    const double d = num.toDouble();
    if (!std::isfinite(d))
        raiseVb(vbeOverflow);
    return d;
}

// Text is judged by parseNumber alone, so "True" and date text are not numeric although CDbl and
// CDate convert them. Null and Missing are not numeric either.
bool IsNumeric(const Variant& v)
{
    if (v.type() == VarType::String) {
        double d;
        return parseNumber(v.stringValue(), d);
    }
    return v.isEmpty() || v.isNumber();
}

} // namespace com
