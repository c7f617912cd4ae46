#pragma once
// TSparseText: a text member that most objects of a structure leave empty (a
// column's check, its restated collation, a description, a body). A
// std::string is 32 bytes in every object whether it holds anything or not; a
// sparse text is one pointer, and only a text that is set costs more. A
// structure of a thousand tables holds tens of thousands of columns, each with
// a score of such members, so the difference is most of what a column weighs.
//
// Reads see a const std::string& (the conversion, or str()); writes replace
// the whole text. Texts compare, concatenate and index like strings; anything
// else a caller needs goes through str().

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace dbc {

class TSparseText {
public:
    TSparseText() = default;
    TSparseText(const std::string& s) { Set(std::string(s)); }
    TSparseText(std::string&& s) { Set(std::move(s)); }
    TSparseText(const char* s) { Set(std::string(s)); }
    TSparseText(std::string_view s) { Set(std::string(s)); }
    TSparseText(const TSparseText& o) { if (o.fText) fText = std::make_unique<std::string>(*o.fText); }
    TSparseText(TSparseText&&) noexcept = default;
    TSparseText& operator=(const TSparseText& o) {
        if (this != &o) Set(std::string(o.str()));
        return *this;
    }
    TSparseText& operator=(TSparseText&&) noexcept = default;
    TSparseText& operator=(const std::string& s) { Set(std::string(s)); return *this; }
    TSparseText& operator=(std::string&& s) { Set(std::move(s)); return *this; }
    TSparseText& operator=(const char* s) { Set(std::string(s)); return *this; }
    TSparseText& operator=(std::string_view s) { Set(std::string(s)); return *this; }

    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    const std::string& str() const { return fText ? *fText : EmptyText(); }

    // An empty text holds no block, so empty() never looks further.
    bool empty() const { return !fText; }
    std::size_t size() const { return fText ? fText->size() : 0; }
    const char* c_str() const { return str().c_str(); }
    void clear() { fText.reset(); }
    // As a std::string reads its terminator: past the end is '\0'.
    char operator[](std::size_t i) const { return i < size() ? (*fText)[i] : '\0'; }
    char back() const { return fText ? fText->back() : '\0'; }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }
    std::size_t find(std::string_view s, std::size_t pos = 0) const { return str().find(s, pos); }
    std::size_t rfind(std::string_view s, std::size_t pos = std::string::npos) const { return str().rfind(s, pos); }

    void replace(std::size_t pos, std::size_t n, std::string_view with) {
        std::string s = str();
        s.replace(pos, n, with);
        Set(std::move(s));
    }

    TSparseText& operator+=(std::string_view s) {
        if (s.empty()) return *this;
        if (!fText) fText = std::make_unique<std::string>();
        fText->append(s);
        return *this;
    }

    friend bool operator==(const TSparseText& a, const TSparseText& b) { return a.str() == b.str(); }
    friend bool operator==(const TSparseText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const TSparseText& a, const char* b) { return a.str() == b; }
    friend bool operator==(const TSparseText& a, std::string_view b) { return a.str() == b; }

    friend std::string operator+(const TSparseText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const TSparseText& b) { return a + b.str(); }
    friend std::string operator+(std::string&& a, const TSparseText& b) { return std::move(a) + b.str(); }
    friend std::string operator+(const TSparseText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const TSparseText& b) { return a + b.str(); }

    friend std::ostream& operator<<(std::ostream& os, const TSparseText& t) { return os << t.str(); }

private:
    void Set(std::string&& s) {
        if (s.empty()) fText.reset();
        else if (fText) *fText = std::move(s);
        else fText = std::make_unique<std::string>(std::move(s));
    }
    static const std::string& EmptyText() {
        static const std::string empty;
        return empty;
    }

    std::unique_ptr<std::string> fText;  // null when empty
};

}  // namespace dbc
