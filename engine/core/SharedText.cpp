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
    TShard& shard = shards[hash % kShards];
    std::lock_guard<std::mutex> held(shard.Lock);
    auto found = shard.Values.find(s);
    if (found == shard.Values.end()) found = shard.Values.emplace(s).first;
    return &*found;
}

}  // namespace dbc
