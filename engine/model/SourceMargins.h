#pragma once
// The blanks and line breaks a database keeps around a body's source.
// Firebird 2.5 stores the text after AS of a view, procedure or trigger as it
// was sent, margins and all; the model's Body is trimmed, so that bodies that
// differ only there compare equal. A statement that creates or alters the
// body puts the margins of the reference's source back around it, so that the
// live database stores the same text. Later servers trim the source
// themselves, and their margins are empty.

#include <string>
#include <string_view>

namespace dbc {

struct TSourceMargins {
    std::string Lead, Trail;  // line breaks as CR LF, like the body's own

    // Takes the margins of a stored source.
    void Take(std::string_view stored);
    std::string Around(const std::string& body) const { return Lead + body + Trail; }
};

}  // namespace dbc
