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
    static auto* values = new std::unordered_set<std::string, TTextHash, std::equal_to<>>();
    static std::mutex lock;
    std::lock_guard<std::mutex> held(lock);
    auto found = values->find(s);
    if (found == values->end()) found = values->emplace(s).first;
    return &*found;
}

}  // namespace dbc
