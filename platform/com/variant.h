#pragma once
// Variant: the automation value that crosses every interface. Empty, Null, Missing and "" are
// four different values, and the integer widths stay apart (Integer is 16-bit, Long 32-bit),
// because callers test for them. Arrays have 1 or 2 dimensions with their own lower bounds and
// are copied by value, as VB arrays are. The VB conversion functions live beside it.
#include "platform/com/object.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace com {

enum class VarType { Empty, Null, Missing, Integer, Long, Single, Double, Date, String, Boolean, Object, Array };

// Tag for a date value in constructors: Variant(OleDate{45000.5}).
struct OleDate {
    bool operator==(const OleDate&) const = default;
    double value = 0;
};

class SafeArray;

class Variant {
public:
    Variant() = default; // Empty
    static Variant null();
    static Variant missing();
    Variant(int16_t v) : m_v(v) {}
    Variant(int32_t v) : m_v(v) {}
    Variant(float v) : m_v(v) {}
    Variant(double v) : m_v(v) {}
    Variant(OleDate d) : m_v(d) {}
    Variant(bool v) : m_v(v) {}
    Variant(const QString& s) : m_v(s) {}
    Variant(QString&& s) : m_v(std::move(s)) {}
    Variant(const char* s) : m_v(QString::fromUtf8(s)) {}
    Variant(ObjectPtr o) : m_v(std::move(o)) {}
    Variant(const SafeArray& a);
    Variant(SafeArray&& a);
    template <class T>
        requires std::is_base_of_v<Object, T>
    Variant(std::shared_ptr<T> o) : m_v(ObjectPtr(std::move(o)))
    {
    }

    Variant(const Variant& o);
    Variant(Variant&&) noexcept = default;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&&) noexcept = default;
    ~Variant();

    // The kinds are in the order of the held alternatives (checked where Variant is defined).
    VarType type() const { return static_cast<VarType>(m_v.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNull() const { return type() == VarType::Null; }
    bool isMissing() const { return type() == VarType::Missing; }
    bool isArray() const { return type() == VarType::Array; }
    bool isObject() const { return type() == VarType::Object; }
    bool isString() const { return type() == VarType::String; }
    bool isDate() const { return type() == VarType::Date; }
    // Integer, Long, Single, Double, Date or Boolean (VB's IsNumeric of a non-text value).
    bool isNumber() const;
    // Empty, Null or Missing.
    bool isNothingLike() const { return isEmpty() || isNull() || isMissing(); }

    // Exact-kind accessors: each raises type mismatch (13) on another kind.
    int16_t integerValue() const { return exact<int16_t>(); }
    int32_t longValue() const { return exact<int32_t>(); }
    float singleValue() const { return exact<float>(); }
    double doubleValue() const { return exact<double>(); }
    double dateValue() const { return exact<OleDate>().value; }
    bool boolValue() const { return exact<bool>(); }
    const QString& stringValue() const { return exact<QString>(); }
    ObjectPtr objectValue() const; // nullptr for an object variable set to Nothing
    const SafeArray& array() const;
    SafeArray& array();

    // The object as interface I; nullptr when it is not an object or lacks I.
    template <class I>
    std::shared_ptr<I> object() const
    {
        if (auto p = std::get_if<ObjectPtr>(&m_v))
            return std::dynamic_pointer_cast<I>(*p);
        return nullptr;
    }

    // Same kind and same value (strings compared exactly); arrays element by element.
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

    // A readable form for test messages and logs.
    QString debugText() const;

    // In-place stores, for readers that refill the same value row after row without building a
    // Variant each time.
    // A column keeps its kind from row to row: a value of the same kind is overwritten without
    // going through the variant's destroy-and-construct.
    void setNull() { m_v.emplace<NullT>(); }
    void setInteger(int16_t v) { store<int16_t>(v); }
    void setLong(int32_t v) { store<int32_t>(v); }
    void setDouble(double v) { store<double>(v); }
    void setDate(double ole) { store<OleDate>(OleDate{ole}); }
    void setBool(bool v) { store<bool>(v); }
    // The held text, for writing into; a value of another kind becomes an empty text first. The
    // text keeps its buffer, so a refill of similar length need not allocate.
    QString& textSlot()
    {
        if (auto p = std::get_if<QString>(&m_v))
            return *p;
        return m_v.emplace<QString>();
    }

private:
    // Read where the value is used, as often as a row has fields: the mismatch is the rare case.
    template <class T>
    const T& exact() const
    {
        if (auto p = std::get_if<T>(&m_v))
            return *p;
        typeMismatch();
    }
    [[noreturn]] static void typeMismatch();
    template <class T>
    void store(T v)
    {
        if (T* held = std::get_if<T>(&m_v))
            *held = v;
        else
            m_v.emplace<T>(v);
    }
    struct NullT {
        bool operator==(const NullT&) const = default;
    };
    struct MissingT {
        bool operator==(const MissingT&) const = default;
    };
    std::variant<std::monostate, NullT, MissingT, int16_t, int32_t, float, double, OleDate, QString, bool,
                 ObjectPtr, std::unique_ptr<SafeArray>>
        m_v;
};

// An array of Variants with 1 or 2 dimensions, each with its lower bound. Elements are stored
// with the first index varying fastest, so ReDim Preserve may grow the last dimension.
class SafeArray {
public:
    SafeArray() = default; // 1 dimension, no elements (UBound = LBound - 1)
    static SafeArray vector(int32_t lower, int32_t upper);
    static SafeArray matrix(int32_t lower1, int32_t upper1, int32_t lower2, int32_t upper2);
    // A 0-based vector of the given values.
    static SafeArray of(std::vector<Variant> values);

    int dims() const { return static_cast<int>(m_lower.size()); }
    // Bounds of a dimension counted from 1; another dimension raises 9.
    int32_t lbound(int dim = 1) const;
    int32_t ubound(int dim = 1) const;
    int32_t count(int dim = 1) const;
    int32_t size() const { return static_cast<int32_t>(m_data.size()); }

    // Element access; an index outside the bounds raises 9.
    Variant& at(int32_t i);
    const Variant& at(int32_t i) const;
    Variant& at(int32_t i, int32_t j);
    const Variant& at(int32_t i, int32_t j) const;

    // ReDim Preserve: new upper bound of the last dimension.
    void redimPreserve(int32_t upper);
    bool operator==(const SafeArray& o) const;

private:
    size_t offset(int32_t i, int32_t j, int usedDims) const;
    std::vector<int32_t> m_lower{0};
    std::vector<int32_t> m_count{0};
    std::vector<Variant> m_data;
};

inline Variant::Variant(const SafeArray& a) : m_v(std::make_unique<SafeArray>(a)) {}
inline Variant::Variant(SafeArray&& a) : m_v(std::make_unique<SafeArray>(std::move(a))) {}

// VB conversions. Null raises 94, a value of the wrong kind 13, a value out of range 6.
int32_t CLng(const Variant& v);  // rounds half to even
int16_t CInt(const Variant& v);  // rounds half to even
float CSng(const Variant& v);
double CDbl(const Variant& v);
double CDate(const Variant& v);  // to an OLE date; text in ISO or US form
bool CBool(const Variant& v);
QString CStr(const Variant& v);
// Val: the leading number of a text (spaces ignored, &H and &O accepted), 0 when none.
double Val(const QString& s);
// Rounds half to even, as CLng and CInt do.
double roundHalfEven(double d);
// Parses numeric text the way CDbl does; false when the text is not a number.
bool parseNumber(const QString& s, double& out);
// VB's text form of a number ("1E+20", "0.5", "-3").
QString numberText(double d, int significantDigits = 15);
// VB's general date text: "m/d/yyyy h:mm:ss AM", date only at midnight, time only on day 0.
QString dateText(double ole);
// True for Variants that VB's IsNumeric accepts (numbers, Empty, numeric text).
bool IsNumeric(const Variant& v);

} // namespace com
