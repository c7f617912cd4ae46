#include "engine/core/SharedText.h"

#include <functional>
#include <mutex>
#include <unordered_set>

namespace dbc {

namespace {

struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

const std::string* TSharedText::Intern(std::string_view s) {
    // Never destroyed: a structure that outlives the others at exit may still
    // read its texts.
    static const auto* empty = new std::string();
    if (s.empty()) return empty;
    // Two structures are read at once and both share their names all the
    // time: the copies are spread over shards of their own lock, so that the
    // two readers seldom wait for each other.
    struct TShard {
        std::mutex Lock;
        std::unordered_set<std::string, TTextHash, std::equal_to<>> Values;
    };
    static constexpr std::size_t kShards = 16;
    static auto* shards = new TShard[kShards];
    const std::size_t hash = TTextHash{}(s);
    // A reader meets the same names again and again (a column's name in
    // table after table, a type's, an owner's): the copies it found last are
    // asked first, without a lock. The copies live as long as the process.
    struct TRecent {
        std::size_t Hash;
        const std::string* Text;
    };
    static constexpr std::size_t kRecent = 1024;
    thread_local TRecent recent[kRecent];
    TRecent& last = recent[(hash / kShards) % kRecent];
    if (last.Text && last.Hash == hash && *last.Text == s) return last.Text;
    TShard& shard = shards[hash % kShards];
    std::lock_guard<std::mutex> held(shard.Lock);
    auto found = shard.Values.find(s);
    if (found == shard.Values.end()) found = shard.Values.emplace(s).first;
    last = {hash, &*found};
    return last.Text;
}

}  // namespace dbc
