/*
 * Holds enumeration values as N bits, one per ordinal, so that the +, * and - operators give
 * union, intersection and difference as a new set. Include, Exclude and += change the set itself
 * and return it, which lets calls be chained. An ordinal of N or more makes the underlying bitset
 * throw std::out_of_range.
 */
#pragma once
// A bit set over the ordinals of an enumeration (Delphi's "set of").

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace dbc {

template <class E, size_t N>
class EnumSet {
public:
    EnumSet() = default;
    EnumSet(std::initializer_list<E> members) {
        for (E e : members) Include(e);
    }
    // Sets all N bits, even positions without an enumerator when N is larger than the enumeration.
    static EnumSet All() {
        EnumSet s;
        s.fBits.set();
        return s;
    }
    // The bitset drops bits from position N up: with N = 4, the number 18 (binary 10010) leaves
    // only ordinal 1.
    static EnumSet FromNumber(unsigned long long bits) {
        EnumSet s;
        s.fBits = std::bitset<N>(bits);
        return s;
    }
    // The bits as a number, as stored for sets of up to 64 members.
    unsigned long long ToNumber() const { return fBits.to_ullong(); }

    bool Contains(E e) const { return fBits.test(static_cast<size_t>(e)); }
    EnumSet& Include(E e) {
        fBits.set(static_cast<size_t>(e));
        return *this;
    }
    EnumSet& Exclude(E e) {
        fBits.reset(static_cast<size_t>(e));
        return *this;
    }
    bool Empty() const { return fBits.none(); }
    size_t Count() const { return fBits.count(); }

    EnumSet operator+(const EnumSet& o) const {
        EnumSet s;
        s.fBits = fBits | o.fBits;
        return s;
    }
    EnumSet operator*(const EnumSet& o) const {
        EnumSet s;
        s.fBits = fBits & o.fBits;
        return s;
    }
    EnumSet operator-(const EnumSet& o) const {
        EnumSet s;
        s.fBits = fBits & ~o.fBits;
        return s;
    }
    EnumSet& operator+=(const EnumSet& o) {
        fBits |= o.fBits;
        return *this;
    }
    bool operator==(const EnumSet& o) const { return fBits == o.fBits; }
    bool operator!=(const EnumSet& o) const { return fBits != o.fBits; }

private:
    std::bitset<N> fBits;
};

}  // namespace dbc
