#pragma once
// TDbsData: the database itself, for the properties a statement sets on the
// database rather than on an object in it: Firebird 3's LINGER, Firebird 4's
// default SQL SECURITY and the state of its default publication. A structure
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
    // The default publication (Firebird 4): whether changes of its tables
    // are replicated, and whether a table is added to it when created.
    bool PublicationActive = false;
    bool PublicationAutoEnable = false;

    // The database object of `objs`, made and kept there when it has none.
    static TDbsData& Of(TCustomObjs& objs);
    // The database object of `objs`, or null while no property is set.
    static const TDbsData* Find(const TCustomObjs* objs);
    // Whether a table created without a publication clause joins the default
    // publication.
    static bool AutoEnablesPublication(const TCustomObjs* objs);
    // Drops the database object of `objs` once all its properties are back
    // at the server's defaults.
    static void DropIfDefault(TCustomObjs& objs);
    bool AtDefaults() const;

    // Comparison passes: bring the live database's properties to the master's.
    static void AlterDatabase(TCompareContext& c);
    static void AlterPublication(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboDatabase; }
    // Every property set, as one statement; empty when none is.
    std::string Def() const override;
    // Routines, triggers and tables without SQL SECURITY of their own run
    // with these rights (Firebird 4); SqlSecurity holds only DEFINER, the
    // server's default being INVOKER.
    static std::string SqlSecurityDef(const std::string& security);
    static std::string PublicationActiveDef(bool active);
    // Adds every table to the publication and every later one, or takes
    // them all out and no later one in.
    static std::string PublicationAutoEnableDef(bool autoEnable);
    // Takes LINGER back to the server's default.
    std::string DropDef() const override;
};

}  // namespace dbc
