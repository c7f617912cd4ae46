/*
 * Turns the one stored form of a row's value into whichever type a reader asks for, and finds
 * fields and parameters by name. Each typed accessor deals with NULL first, then switches on the
 * field's kind: scaled integers and doubles are converted directly, while the other kinds go
 * through Text(), which also fetches a BLOB not yet read. Text that can't be converted, or a
 * number out of range, ends in ConversionError, which raises EDatabaseError naming the field.
 */
#include "platform/db/DataSet.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace db {

namespace {

// Names are ASCII identifiers in practice; other bytes must match exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// n must stay at 18 or below, since 10^19 does not fit in int64_t; RoundScaled returns before
// asking for more.
int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Scaled integer to the nearest whole number, halves away from zero.
int64_t RoundScaled(int64_t v, int scale) {
    if (scale >= 0) return v;
    if (scale < -18) return 0;
    int64_t p = Pow10(-scale);
    // Division truncates toward zero and the remainder takes the sign of v, so each sign has its
    // own test below. For v = -250 and scale = -2, q is -2 and r is -50; -100 <= -100 holds, so
    // the result is -3.
    int64_t q = v / p, r = v % p;
    if (r * 2 >= p) ++q;
    else if (r * 2 <= -p) --q;
    return q;
}

// Being noreturn, it lets AsBoolean end its last case with this call and no return value.
[[noreturn]] void ConversionError(const std::string& field, const std::string& text, const char* what) {
    throw EDatabaseError("'" + text + "' is not a valid " + what + " value for field " + field);
}

int64_t ParseInteger(const std::string& field, const std::string& raw) {
    std::string t = TrimBlanks(raw);
    int64_t v = 0;
    const char* b = t.data();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    if (!t.empty() && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    // The whole trimmed text has to be consumed: "12.5" stops at the period and is refused, as are
    // blank text and values beyond 64 bits. The message shows the text untrimmed.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) ConversionError(field, raw, "integer");
    return v;
}

double ParseFloat(const std::string& field, const std::string& raw) {
    std::string t = TrimBlanks(raw);
    double v = 0;
    const char* b = t.data();
    if (!t.empty() && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) ConversionError(field, raw, "floating point");
    return v;
}

std::string FormatScaled(int64_t v, int scale) {
    if (scale >= 0) {
        std::string s = std::to_string(v);
        // Zero stays "0" instead of becoming a row of zeros; 12 with scale 2 gives "1200".
        if (v != 0) s.append(static_cast<size_t>(scale), '0');
        return s;
    }
    bool neg = v < 0;
    // Magnitude as unsigned, so INT64_MIN does not overflow.
    uint64_t m = neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string digits = std::to_string(m);
    size_t frac = static_cast<size_t>(-scale);
    // Pads so that at least one digit stands before the point: -5 with scale -2 becomes "005",
    // then "0.05", then "-0.05".
    if (digits.size() <= frac) digits.insert(0, frac - digits.size() + 1, '0');
    digits.insert(digits.size() - frac, ".");
    return neg ? "-" + digits : digits;
}

std::string FormatFloat(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 0.1 gives "0.1".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, p);
}

}  // namespace

const std::string& TField::Text() const {
    if (fBlobSource) {
        // A non-null source marks the BLOB as unread. It is cleared here, so later calls return
        // the text kept in fText without another read.
        TBlobSource* source = fBlobSource;
        fBlobSource = nullptr;
        fText = source->ReadBlob(fBlobId);
    }
    return fText;
}

std::string_view TField::TextView() const {
    if (fNull || (fKind != TFieldKind::Text && fKind != TFieldKind::Blob)) return {};
    return Text();
}

std::string TField::AsString() const {
    if (fNull) return {};
    switch (fKind) {
        case TFieldKind::Integer: return FormatScaled(fInt, fScale);
        case TFieldKind::Float: return FormatFloat(fFloat);
        // Dates, times and Booleans are held as finished text, so they need no formatting here.
        default: return Text();
    }
}

int64_t TField::AsInt64() const {
    if (fNull) return 0;
    switch (fKind) {
        case TFieldKind::Integer: return RoundScaled(fInt, fScale);
        case TFieldKind::Float: {
            double r = std::round(fFloat);
            // The upper bound is 2^63 and excluded, because the largest int64_t has no exact
            // double. The negated test also catches NaN, which fails every comparison; casting
            // such values would be undefined.
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
                ConversionError(fName, FormatFloat(fFloat), "integer");
            return static_cast<int64_t>(r);
        }
        case TFieldKind::Boolean: return Text() == "1" ? 1 : 0;
        default: return ParseInteger(fName, Text());
    }
}

int32_t TField::AsInteger() const {
    int64_t v = AsInt64();
    // Checks the value after AsInt64 has rounded it, so a fraction alone never causes an error.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        ConversionError(fName, std::to_string(v), "32-bit integer");
    return static_cast<int32_t>(v);
}

double TField::AsFloat() const {
    if (fNull) return 0;
    switch (fKind) {
        case TFieldKind::Integer:
            // Divide rather than multiply by a negative power: 0.1 is not exact.
            return fScale < 0 ? static_cast<double>(fInt) / std::pow(10.0, -fScale)
                              : static_cast<double>(fInt) * std::pow(10.0, fScale);
        case TFieldKind::Float: return fFloat;
        case TFieldKind::Boolean: return Text() == "1" ? 1 : 0;
        default: return ParseFloat(fName, Text());
    }
}

bool TField::AsBoolean() const {
    if (fNull) return false;
    switch (fKind) {
        // The scale is ignored because it can't turn a nonzero value into zero. A stored 4 with
        // scale -1 (0.4) is therefore true, although AsInt64 rounds it to 0.
        case TFieldKind::Integer: return fInt != 0;
        case TFieldKind::Float: return fFloat != 0;
        case TFieldKind::Boolean: return Text() == "1";
        default: {
            // Trimming lets padded CHAR values match. Text outside the two lists, such as "2" or
            // an empty string, raises an error instead of counting as false.
            std::string t = TrimBlanks(Text());
            if (SameName(t, "TRUE") || SameName(t, "T") || SameName(t, "Y") || SameName(t, "YES") || t == "1")
                return true;
            if (SameName(t, "FALSE") || SameName(t, "F") || SameName(t, "N") || SameName(t, "NO") || t == "0")
                return false;
            ConversionError(fName, Text(), "boolean");
        }
    }
}

TParam* TParams::FindParam(const std::string& name) const {
    // Scans in order of addition, so the first of several equal names wins; Add does not check for
    // duplicates.
    for (const auto& p : fItems)
        if (SameName(p->Name(), name)) return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const std::string& name) const {
    if (TParam* p = FindParam(name)) return p;
    throw EDatabaseError("Parameter '" + name + "' not found");
}

TParam* TParams::Add(const std::string& name) {
    // Each item has its own allocation, so the returned pointer survives growth of the vector and
    // stays valid until Clear or the list's destruction.
    fItems.push_back(std::make_unique<TParam>(name));
    return fItems.back().get();
}

TField* TFields::FindField(const std::string& name) const {
    for (const auto& f : fItems)
        if (SameName(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError("Field '" + name + "' not found");
}

TField* TFields::Add(const std::string& name, TFieldKind kind) {
    fItems.push_back(std::make_unique<TField>(name, kind));
    return fItems.back().get();
}

}  // namespace db
