#pragma once

#include <cstdint>
#include <string>

namespace core {

// The tagged union in which registry values pass in and out. The numbers are
// the type codes the stored formats and callers know them by.
enum class VarKind : std::uint16_t {
    Empty = 0,
    SmallInt = 2,
    Integer = 3,
    Double = 5,
    Currency = 6,
    DateTime = 7,
    Boolean = 11,
    Byte = 17,
    String = 256,
};

class Variant {
public:
    Variant() = default;

    static Variant integer(std::int32_t v) { return Variant(VarKind::Integer, std::int64_t{v}); }
    static Variant smallInt(std::int16_t v) { return Variant(VarKind::SmallInt, std::int64_t{v}); }
    static Variant byte(std::uint8_t v) { return Variant(VarKind::Byte, std::int64_t{v}); }
    static Variant boolean(bool v) { return Variant(VarKind::Boolean, std::int64_t{v ? 1 : 0}); }
    static Variant real(double v) { return Variant(VarKind::Double, v); }
    static Variant dateTime(double v) { return Variant(VarKind::DateTime, v); }
    // Currency is a fixed-point number with four decimals; `scaled` is the value times 10000.
    static Variant currencyScaled(std::int64_t scaled)
    {
        Variant r;
        r.m_kind = VarKind::Currency;
        r.m_currency = scaled;
        return r;
    }
    static Variant string(std::string v)
    {
        Variant r;
        r.m_kind = VarKind::String;
        r.m_string = std::move(v);
        return r;
    }

    VarKind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == VarKind::Empty; }
    bool isInteger() const { return m_kind == VarKind::Integer; }
    bool isString() const { return m_kind == VarKind::String; }

    // Accessors read the stored field of the matching kind; callers check kind() first.
    std::int32_t asInteger() const { return static_cast<std::int32_t>(m_int); }
    bool asBoolean() const { return m_int != 0; }
    double asDouble() const { return m_double; }
    std::int64_t currencyScaledValue() const { return m_currency; }
    const std::string& asString() const { return m_string; }

    friend bool operator==(const Variant&, const Variant&) = default;

    // The value as the programs show a setting or an entry: a string as it stands, an integer in decimal,
    // anything else empty.
    std::string text() const
    {
        if (isString())
            return m_string;
        if (isInteger())
            return std::to_string(asInteger());
        return {};
    }

private:
    Variant(VarKind k, std::int64_t v) : m_kind(k), m_int(v) {}
    Variant(VarKind k, double v) : m_kind(k), m_double(v) {}

    VarKind m_kind = VarKind::Empty;
    std::int64_t m_int = 0;
    double m_double = 0.0;
    std::int64_t m_currency = 0;
    std::string m_string;
};

} // namespace core
