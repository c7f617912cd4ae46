#include "engine/exec/Statement.h"

#include <regex>

#include "engine/core/TextHelpers.h"

namespace dbc {

std::string TStatement::FullText() const { return JoinLines(Text, CRLF); }

static const char* OperationText(TDbOperation op) {
    switch (op) {
        case odbCreate: return ": create";
        case odbAlter: return ": alter";
        case odbDrop: return ": drop";
        case odbEmpty: return ": empty body";
        case odbRestore: return ": restore body";
        case odbEmptyCreate: return ": create empty";
        case odbEmptyDrop: return ": empty before drop";
        case odbDescription: return ": description";
        case odbInsert: return ": insert";
        case odbUpdate: return ": update";
        case odbDelete: return ": delete";
        default: return "";
    }
}

std::string TStatement::Caption() const {
    std::string c = ObjName + OperationText(Operation);
    if (ObjType == dboField) c = OwnName + " (" + ObjName + ")" + ": alter";
    if (c.empty() && !Text.empty()) {
        c = Text.front();
        // A CONNECT text carries the password; a caption goes to logs.
        if (Typ == stConnect) {
            static const std::regex pwd(R"((PASSWORD\s+)'(?:[^']|'')*')", std::regex::icase);
            c = std::regex_replace(c, pwd, "$1'***'");
        }
    }
    return c;
}

}  // namespace dbc
