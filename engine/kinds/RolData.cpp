#include "engine/kinds/RolData.h"

#include "engine/core/TextHelpers.h"

namespace dbc {

std::string TRolData::ObjKeyDef() const {
    switch (UserType) {
        case usrLgn: return "Login: " + ObjName;
        case usrUsr: return "User: " + ObjName;
        default: return "Role: " + ObjName;
    }
}

std::string TRolData::Def() const {
    std::string s;
    if (!OwnName.empty()) s = "/* Role: " + ObjName + ", Owner: " + OwnName + " */" + CRLF;
    return s + "CREATE ROLE " + QuoteIdent(ObjName);
}

std::string TRolData::DropDef() const { return "DROP ROLE " + QuoteIdent(ObjName); }

}  // namespace dbc
