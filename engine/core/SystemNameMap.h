#pragma once
// TSystemNameMap: values by the name of an object of the system tables. The
// engine names what it makes for itself RDB$<n>, from one generator: a field
// source for every column and parameter, tens of thousands in a large schema.
// Those are held at their number, in the order they were made, which is the
// order the readers ask for them in; a hash of so many names missed the
// processor's cache at nearly every lookup. Any other name goes by hash.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dbc {

template <class T>
class TSystemNameMap {
public:
    // The value of the name, made when new. References stay valid for the
    // life of the map.
    T& operator[](std::string_view name) {
        const long long n = Number(name);
        // A number far past what the map holds (a generator moved on by
        // hand) would make a sparse table: it goes by hash.
        if (n >= 0 && static_cast<std::size_t>(n) <= 4 * fValues.size() + 4096) {
            if (static_cast<std::size_t>(n) >= fByNumber.size()) fByNumber.resize(static_cast<std::size_t>(n) + 1, -1);
            std::int32_t& at = fByNumber[static_cast<std::size_t>(n)];
            if (at < 0) {
                // Once by hash, always by hash: the same name is one value.
                if (const auto hashed = fByName.find(std::string(name)); hashed != fByName.end())
                    return fValues[static_cast<std::size_t>(hashed->second)];
                at = static_cast<std::int32_t>(fValues.size());
                fValues.emplace_back();
            }
            return fValues[static_cast<std::size_t>(at)];
        }
        const auto [it, added] = fByName.try_emplace(std::string(name), static_cast<std::int32_t>(fValues.size()));
        if (added) fValues.emplace_back();
        return fValues[static_cast<std::size_t>(it->second)];
    }

    // The value of the name; null when it has none.
    const T* Find(std::string_view name) const {
        const long long n = Number(name);
        if (n >= 0 && static_cast<std::size_t>(n) < fByNumber.size() && fByNumber[static_cast<std::size_t>(n)] >= 0)
            return &fValues[static_cast<std::size_t>(fByNumber[static_cast<std::size_t>(n)])];
        if (fByName.empty()) return nullptr;
        const auto hashed = fByName.find(std::string(name));
        return hashed == fByName.end() ? nullptr : &fValues[static_cast<std::size_t>(hashed->second)];
    }

    std::size_t size() const { return fValues.size(); }

private:
    // n of "RDB$<n>" written as the engine writes it (no leading zero, no
    // sign), so that each number stands for one name; -1 for any other name.
    static long long Number(std::string_view name) {
        constexpr std::string_view kPrefix = "RDB$";
        if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 9 || name.substr(0, 4) != kPrefix)
            return -1;
        const std::string_view digits = name.substr(kPrefix.size());
        if (digits.size() > 1 && digits[0] == '0') return -1;
        long long n = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    }

    std::deque<T> fValues;
    std::vector<std::int32_t> fByNumber;  // index in fValues, -1 for none
    std::unordered_map<std::string, std::int32_t> fByName;
};

}  // namespace dbc
