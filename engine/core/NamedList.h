#pragma once
// TNamedList: the engine's one list of (name, owned object) entries, in the two
// forms the engine uses everywhere:
//  - sorted: kept in key order, a second entry under an existing key is refused,
//    lookups are binary searches;
//  - unsorted: kept in insertion order, lookups scan from the start.
// Keys compare case-sensitively or not (ASCII letters only; other bytes compare
// as they are). The list owns its objects; an entry may also hold no object.
//
// A sorted list takes new entries into a pending buffer (their keys in a hash
// set, so duplicates are still refused at once) and merges the buffer into
// order when the list is next read. Filling a list of n entries in any order
// thus costs O(n log n), not the O(n^2) of inserting into the middle each time.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/SharedText.h"

namespace dbc {

// Three-way key comparison; the case-insensitive form folds ASCII letters only.
int CompareKeys(std::string_view a, std::string_view b, bool caseSensitive);
// The key as the case-insensitive comparison sees it.
std::string FoldKey(std::string_view key);

template <class T>
class TNamedList {
public:
    // Keys are names, most of them repeated from list to list (a column's
    // name in its table, in each link to it, in each index on it): shared.
    struct Entry {
        TSharedText Key;
        std::unique_ptr<T> Obj;
    };
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    explicit TNamedList(bool sorted = false, bool caseSensitive = true)
        : fSorted(sorted), fCaseSensitive(caseSensitive) {}

    int Count() const { return static_cast<int>(fItems.size() + (fPending ? fPending->entries.size() : 0)); }
    bool Empty() const { return Count() == 0; }
    const std::string& Key(int i) const { return Items()[static_cast<size_t>(i)].Key.str(); }
    T* Object(int i) const { return Items()[static_cast<size_t>(i)].Obj.get(); }
    T* operator[](int i) const { return Object(i); }

    iterator begin() { return Items().begin(); }
    iterator end() { return Items().end(); }
    const_iterator begin() const { return Items().begin(); }
    const_iterator end() const { return Items().end(); }

    bool Sorted() const { return fSorted; }
    bool CaseSensitive() const { return fCaseSensitive; }

    // Adds the entry and takes the object; the result is not negative. A sorted
    // list refuses a key it already holds: it returns -1 and leaves obj with the
    // caller.
    int Add(const TSharedText& key, std::unique_ptr<T>& obj) {
        if (!fSorted) {
            fItems.push_back(Entry{key, std::move(obj)});
            return Count() - 1;
        }
        if (!fPending && (fItems.empty() || Compare(fItems.back().Key, key) < 0)) {
            fItems.push_back(Entry{key, std::move(obj)});  // keys arriving in order
            return Count() - 1;
        }
        bool found = false;
        LowerBound(fItems, key, found);
        if (found) return -1;
        if (!fPending) fPending = std::make_unique<Pending>();
        if (!fPending->keys.insert(Folded(key)).second) return -1;
        fPending->entries.push_back(Entry{key, std::move(obj)});
        return Count() - 1;
    }
    // As above; a refused object is freed.
    int Add(const TSharedText& key, std::unique_ptr<T>&& obj) {
        std::unique_ptr<T> held(std::move(obj));
        return Add(key, held);
    }
    int Add(const TSharedText& key) { return Add(key, std::unique_ptr<T>()); }

    int IndexOf(std::string_view key) const {
        const std::vector<Entry>& items = Items();
        if (fSorted) {
            bool found = false;
            size_t pos = LowerBound(items, key, found);
            return found ? static_cast<int>(pos) : -1;
        }
        for (size_t i = 0; i < items.size(); ++i)
            if (Compare(items[i].Key, key) == 0) return static_cast<int>(i);
        return -1;
    }
    bool Contains(std::string_view key) const { return IndexOf(key) >= 0; }
    T* Find(std::string_view key) const {
        int i = IndexOf(key);
        return i < 0 ? nullptr : Object(i);
    }
    int IndexOfObject(const T* obj) const {
        const std::vector<Entry>& items = Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Obj.get() == obj) return static_cast<int>(i);
        return -1;
    }

    // Removes the entry and frees its object.
    void Delete(int i) { Items().erase(fItems.begin() + i); }
    // Removes the entry and hands its object to the caller.
    std::unique_ptr<T> Extract(int i) {
        std::unique_ptr<T> obj = std::move(Items()[static_cast<size_t>(i)].Obj);
        fItems.erase(fItems.begin() + i);
        return obj;
    }
    void Clear() {
        fItems.clear();
        fPending.reset();
    }

    // Changing a key is only meaningful while the list is unsorted; switching
    // sorting on again re-sorts (stably, duplicates kept as they are).
    void SetKey(int i, const std::string& key) { Items()[static_cast<size_t>(i)].Key = key; }
    void SetSorted(bool sorted) {
        Items();
        if (sorted && !fSorted) Resort(fItems);
        fSorted = sorted;
    }
    void SetCaseSensitive(bool caseSensitive) {
        if (caseSensitive == fCaseSensitive) return;
        Items();
        fCaseSensitive = caseSensitive;
        if (fSorted) Resort(fItems);
    }

private:
    int Compare(std::string_view a, std::string_view b) const { return CompareKeys(a, b, fCaseSensitive); }
    std::string Folded(std::string_view key) const { return fCaseSensitive ? std::string(key) : FoldKey(key); }

    size_t LowerBound(const std::vector<Entry>& items, std::string_view key, bool& found) const {
        size_t lo = 0, hi = items.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (Compare(items[mid].Key, key) < 0) lo = mid + 1;
            else hi = mid;
        }
        found = lo < items.size() && Compare(items[lo].Key, key) == 0;
        return lo;
    }
    void Resort(std::vector<Entry>& items) const {
        std::stable_sort(items.begin(), items.end(),
                         [this](const Entry& a, const Entry& b) { return Compare(a.Key, b.Key) < 0; });
    }
    // The entries in their order, with the pending ones merged in.
    std::vector<Entry>& Items() const {
        if (fPending) {
            std::vector<Entry>& pending = fPending->entries;
            Resort(pending);
            const size_t middle = fItems.size();
            fItems.insert(fItems.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
            std::inplace_merge(fItems.begin(), fItems.begin() + static_cast<std::ptrdiff_t>(middle), fItems.end(),
                               [this](const Entry& a, const Entry& b) { return Compare(a.Key, b.Key) < 0; });
            fPending.reset();
        }
        return fItems;
    }

    // Additions waiting to be merged into order, and their (folded) keys; only
    // while there are any, so a list that never needs them costs a pointer.
    struct Pending {
        std::vector<Entry> entries;
        std::unordered_set<std::string> keys;
    };
    mutable std::vector<Entry> fItems;
    mutable std::unique_ptr<Pending> fPending;
    bool fSorted;
    bool fCaseSensitive;
};

}  // namespace dbc
