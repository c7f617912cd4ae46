#pragma once
// TSharedText: a text that many objects of a structure hold with one of a few
// values: the table a column belongs to, its domain, character set and
// collation. A std::string is 32 bytes in every column, and a name longer than
// its inline buffer takes a block of its own in each; a shared text is one
// pointer to the single copy of its value, kept for the life of the process.
// The values are names of a schema, so the copies stay few however many
// structures are read.
//
// Reads see a const std::string& (the conversion, or str()); writes replace
// the whole text. Two shared texts compare by their pointers.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace dbc {

class TSharedText {
public:
    TSharedText() = default;
    TSharedText(std::string_view s) : fText(Intern(s)) {}
    TSharedText(const std::string& s) : fText(Intern(s)) {}
    TSharedText(const char* s) : fText(Intern(s)) {}
    TSharedText& operator=(const std::string& s) {
        fText = Intern(s);
        return *this;
    }
    TSharedText& operator=(const char* s) {
        fText = Intern(s);
        return *this;
    }

    operator const std::string&() const { return *fText; }
    operator std::string_view() const { return *fText; }
    const std::string& str() const { return *fText; }

    bool empty() const { return fText->empty(); }
    std::size_t size() const { return fText->size(); }
    const char* c_str() const { return fText->c_str(); }
    void clear() { fText = Intern({}); }
    char operator[](std::size_t i) const { return (*fText)[i]; }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return fText->substr(pos, n); }
    std::size_t find(std::string_view s, std::size_t pos = 0) const { return fText->find(s, pos); }

    friend bool operator==(const TSharedText& a, const TSharedText& b) { return a.fText == b.fText; }
    friend bool operator==(const TSharedText& a, const std::string& b) { return *a.fText == b; }
    friend bool operator==(const TSharedText& a, const char* b) { return *a.fText == b; }
    friend bool operator==(const TSharedText& a, std::string_view b) { return *a.fText == b; }

    friend bool operator<(const TSharedText& a, const TSharedText& b) { return *a.fText < *b.fText; }

    friend std::string operator+(const TSharedText& a, const std::string& b) { return *a.fText + b; }
    friend std::string operator+(const std::string& a, const TSharedText& b) { return a + *b.fText; }
    friend std::string operator+(std::string&& a, const TSharedText& b) { return std::move(a) + *b.fText; }
    friend std::string operator+(const TSharedText& a, const char* b) { return *a.fText + b; }
    friend std::string operator+(const char* a, const TSharedText& b) { return a + *b.fText; }

    friend std::ostream& operator<<(std::ostream& os, const TSharedText& t) { return os << *t.fText; }

private:
    // The single copy of the value; safe to call from the threads that read
    // two databases at once.
    static const std::string* Intern(std::string_view s);

    const std::string* fText = Intern({});
};

}  // namespace dbc
