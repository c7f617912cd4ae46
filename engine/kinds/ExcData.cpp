#include "engine/kinds/ExcData.h"

#include "engine/core/TextHelpers.h"

namespace dbc {

std::string TExcData::Def() const { return "CREATE EXCEPTION " + QuoteIdent(ObjName) + " " + QuoteLiteral(Msg); }

std::string TExcData::AlterDef() const { return "ALTER EXCEPTION " + QuoteIdent(ObjName) + " " + QuoteLiteral(Msg); }

}  // namespace dbc
