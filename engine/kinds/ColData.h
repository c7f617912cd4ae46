#pragma once
// TColData: a collation the database's own users defined (CREATE COLLATION),
// and the passes that bring the live database's collations, and the default
// collations of its character sets, to the master's. Firebird 3 only: older
// servers keep the collations they have.

#include <string>

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

class TColData : public TDbObj {
public:
    explicit TColData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboCollation); }
    std::string ClassName() const override { return "TColData"; }

    std::string CharSet;
    // The collation of the server's collation library it is built on; empty
    // when the collation's own name is the library's.
    std::string BaseName;
    int Attributes = 0;  // RDB$COLLATION_ATTRIBUTES bits
    // The attributes without the library version the server adds by itself.
    std::string SpecificAttributes;

    // The stored specific attributes as the kind keeps them.
    static std::string OwnAttributes(const std::string& stored);
    // The attributes of one of the server's own collations, which a collation
    // built FROM it (not FROM EXTERNAL) inherits unless its statement says otherwise.
    static int LibraryAttributes(const std::string& base);
    // The attribute clauses of CREATE COLLATION (NO PAD, CASE INSENSITIVE...),
    // upper case, in any order; false for a word that is none of them.
    static bool ApplyClause(const std::string& first, const std::string& second, int& attributes);
    // The library collation it is built on, by whichever name.
    std::string Library() const { return BaseName.empty() ? ObjName.str() : BaseName; }

    // Comparison passes: collations are created before anything can use them
    // and dropped after every user has gone.
    static void CreateCollations(TCompareContext& c);
    static void SetCharSetDefaults(TCompareContext& c);
    static void DropCollations(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboCollation; }
    std::string Def() const override;
    std::string DropDef() const override { return "DROP COLLATION " + QuoteIdent(ObjName); }
    std::string DescriptionDef() const override;
};

}  // namespace dbc
