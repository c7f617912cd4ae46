#pragma once
// TDbsData: the database itself, for the properties a statement sets on the
// database rather than on an object in it: Firebird 3's LINGER and Firebird
// 4's default SQL SECURITY. A structure
// holds one only while such a property is set, so that a database without
// one reads the same whether it came from a server, from a script or from
// an older server that has no such property.

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

class TDbsData : public TDbObj {
public:
    explicit TDbsData(TCustomObjs* aObjs);
    std::string ClassName() const override { return "TDbsData"; }

    // Seconds the server keeps the database open after its last connection
    // ends; 0 when it closes it at once (no LINGER set, or LINGER 0).
    int Linger = 0;

    // The database object of `objs`, made and kept there when it has none.
    static TDbsData& Of(TCustomObjs& objs);

    // Comparison pass: brings the live database's properties to the master's.
    static void AlterDatabase(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboDatabase; }
    // Empty when no property is set.
    std::string Def() const override;
    // Routines, triggers and tables without SQL SECURITY of their own run
    // with these rights (Firebird 4); SqlSecurity holds only DEFINER, the
    // server's default being INVOKER.
    static std::string SqlSecurityDef(const std::string& security);
    // Takes every property back to the server's default.
    std::string DropDef() const override;
};

}  // namespace dbc
