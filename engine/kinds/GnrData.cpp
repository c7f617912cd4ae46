#include "engine/kinds/GnrData.h"

#include "engine/core/TextHelpers.h"
#include "engine/model/Objs.h"

namespace dbc {

std::string TGnrData::Def() const { return "CREATE GENERATOR " + QuoteIdent(ObjName); }

std::string TGnrData::DropDef() const {
    TIBSQLServerVersionType v = Objs() ? Objs()->IBServerOptions().SQLServerVersion : st_FireBird_15;
    if (v >= st_FireBird_1x) return "DROP GENERATOR " + QuoteIdent(ObjName);
    return "/* Drop generator: " + QuoteIdent(ObjName) + " */" + CRLF +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuoteLiteral(ObjName);
}

}  // namespace dbc
