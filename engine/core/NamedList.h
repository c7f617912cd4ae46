#pragma once
// TNamedList: the engine's one list of (name, owned object) entries, in the two
// forms the engine uses everywhere:
//  - sorted: kept in key order, a second entry under an existing key is refused,
//    lookups are binary searches;
//  - unsorted: kept in insertion order, lookups scan from the start.
// Keys compare case-sensitively or not (ASCII letters only; other bytes compare
// as they are). The list owns its objects; an entry may also hold no object.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

// Three-way key comparison; the case-insensitive form folds ASCII letters only.
int CompareKeys(std::string_view a, std::string_view b, bool caseSensitive);

template <class T>
class TNamedList {
public:
    struct Entry {
        std::string Key;
        std::unique_ptr<T> Obj;
    };
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    explicit TNamedList(bool sorted = false, bool caseSensitive = true)
        : fSorted(sorted), fCaseSensitive(caseSensitive) {}

    int Count() const { return static_cast<int>(fItems.size()); }
    bool Empty() const { return fItems.empty(); }
    const std::string& Key(int i) const { return fItems[static_cast<size_t>(i)].Key; }
    T* Object(int i) const { return fItems[static_cast<size_t>(i)].Obj.get(); }
    T* operator[](int i) const { return Object(i); }

    iterator begin() { return fItems.begin(); }
    iterator end() { return fItems.end(); }
    const_iterator begin() const { return fItems.begin(); }
    const_iterator end() const { return fItems.end(); }

    bool Sorted() const { return fSorted; }
    bool CaseSensitive() const { return fCaseSensitive; }

    // Adds the entry and takes the object, returning its index. A sorted list
    // refuses a key it already holds: it returns -1 and leaves obj with the caller.
    int Add(const std::string& key, std::unique_ptr<T>& obj) {
        if (!fSorted) {
            fItems.push_back(Entry{key, std::move(obj)});
            return Count() - 1;
        }
        bool found = false;
        size_t pos = LowerBound(key, found);
        if (found) return -1;
        fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(pos), Entry{key, std::move(obj)});
        return static_cast<int>(pos);
    }
    // As above; a refused object is freed.
    int Add(const std::string& key, std::unique_ptr<T>&& obj) {
        std::unique_ptr<T> held(std::move(obj));
        return Add(key, held);
    }
    int Add(const std::string& key) { return Add(key, std::unique_ptr<T>()); }

    int IndexOf(std::string_view key) const {
        if (fSorted) {
            bool found = false;
            size_t pos = LowerBound(key, found);
            return found ? static_cast<int>(pos) : -1;
        }
        for (size_t i = 0; i < fItems.size(); ++i)
            if (CompareKeys(fItems[i].Key, key, fCaseSensitive) == 0) return static_cast<int>(i);
        return -1;
    }
    bool Contains(std::string_view key) const { return IndexOf(key) >= 0; }
    T* Find(std::string_view key) const {
        int i = IndexOf(key);
        return i < 0 ? nullptr : Object(i);
    }
    int IndexOfObject(const T* obj) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].Obj.get() == obj) return static_cast<int>(i);
        return -1;
    }

    // Removes the entry and frees its object.
    void Delete(int i) { fItems.erase(fItems.begin() + i); }
    // Removes the entry and hands its object to the caller.
    std::unique_ptr<T> Extract(int i) {
        std::unique_ptr<T> obj = std::move(fItems[static_cast<size_t>(i)].Obj);
        fItems.erase(fItems.begin() + i);
        return obj;
    }
    void Clear() { fItems.clear(); }

    // Changing a key is only meaningful while the list is unsorted; switching
    // sorting on again re-sorts (stably, duplicates kept as they are).
    void SetKey(int i, const std::string& key) { fItems[static_cast<size_t>(i)].Key = key; }
    void SetSorted(bool sorted) {
        if (sorted && !fSorted) Resort();
        fSorted = sorted;
    }
    void SetCaseSensitive(bool caseSensitive) {
        if (caseSensitive == fCaseSensitive) return;
        fCaseSensitive = caseSensitive;
        if (fSorted) Resort();
    }

private:
    size_t LowerBound(std::string_view key, bool& found) const {
        size_t lo = 0, hi = fItems.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (CompareKeys(fItems[mid].Key, key, fCaseSensitive) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        found = lo < fItems.size() && CompareKeys(fItems[lo].Key, key, fCaseSensitive) == 0;
        return lo;
    }
    void Resort() {
        std::stable_sort(fItems.begin(), fItems.end(), [this](const Entry& a, const Entry& b) {
            return CompareKeys(a.Key, b.Key, fCaseSensitive) < 0;
        });
    }

    std::vector<Entry> fItems;
    bool fSorted;
    bool fCaseSensitive;
};

}  // namespace dbc
