#include "engine/model/SourceMargins.h"

#include "engine/core/TextHelpers.h"

namespace dbc {

// Exactly what the trim of the body took away.
void TSourceMargins::Take(std::string_view stored) {
    const size_t lead = stored.size() - TrimLeft(stored).size();
    const size_t body = Trim(stored).size();
    Lead = NormalizeLineBreaks(stored.substr(0, lead));
    Trail = NormalizeLineBreaks(stored.substr(lead + body));
}

}  // namespace dbc
