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

static bool IsConstraint(TDbObject kind) {
    return kind == dboConstraint || kind == dboPKey || kind == dboFKey || kind == dboUnique || kind == dboCheck;
}

// A key or check without a name is known by its table and what it holds:
// ALTER TABLE CLIENTES ADD PRIMARY KEY (ID) reads CLIENTES PRIMARY KEY (ID).
static std::string UnnamedConstraintTitle(const std::vector<std::string>& text) {
    if (text.empty()) return "";
    static const std::regex form(
        R"(^\s*(?:/\*\s*drop constraint:\s*)?ALTER\s+TABLE\s+(.+?)\s+(?:ADD|DROP)\s+(.+?)(?:\s*\*/)?\s*$)",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(text.front(), m, form)) return text.front();
    return m[1].str() + " " + m[2].str();
}

std::string TStatement::Caption() const {
    const bool unnamed = ObjName.empty() && IsConstraint(ObjType);
    const std::string name = unnamed ? UnnamedConstraintTitle(Text) : ObjName;
    std::string c = name + OperationText(Operation);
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
