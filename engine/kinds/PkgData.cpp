#include "engine/kinds/PkgData.h"

namespace dbc {

std::string TPkgData::DropDef() const { return "DROP PACKAGE " + QuoteIdent(ObjName); }

}  // namespace dbc
