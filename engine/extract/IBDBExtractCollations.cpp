// The reader of user-defined collations and of the default collations of the
// character sets.

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/ColData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"

namespace dbc {

// Fills the collection with collations in two passes over the shared query fQ. The first turns
// user-defined collations into TColData objects and hands them to Store with the verdict of
// AcceptObjName. The second records in CharSetDefaults which character sets default to a collation
// of another name. A pass ends with ResetSharedQuery, so the next statement starts on a released
// query.
void TIBDBExtract::ExtractCollations() {
    TCustomObjs& objs = Objs();
    // The base collation and the attributes came with ODS 11.1 (Firebird 2.1).
    const TIBDatabaseOptions& ods = objs.IBServerOptions().IBDatabaseOptions;
    // The minor version counts only within major 11: 11.0 leaves here, 11.1 and 12.0 go on.
    // Leaving early skips the character set defaults as well.
    if (ods.ODSMajorVersion < 11 || (ods.ODSMajorVersion == 11 && ods.ODSMinorVersion < 1)) return;
    DoLogNextLine("Extracting collations...");
    fQ->Close();
    fQ->SQL() = {"select c.rdb$collation_name, s.rdb$character_set_name, c.rdb$base_collation_name,",
                 " c.rdb$collation_attributes, c.rdb$specific_attributes, c.rdb$description",
                 "from rdb$collations c",
                 "join rdb$character_sets s on s.rdb$character_set_id = c.rdb$character_set_id",
                 "where (c.rdb$system_flag = 0 or c.rdb$system_flag is null)",
                 "order by c.rdb$collation_name"};
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$COLLATION_NAME");
    db::TField* fCharSet = fQ->FieldByName("RDB$CHARACTER_SET_NAME");
    db::TField* fBase = fQ->FieldByName("RDB$BASE_COLLATION_NAME");
    db::TField* fAttributes = fQ->FieldByName("RDB$COLLATION_ATTRIBUTES");
    db::TField* fSpecific = fQ->FieldByName("RDB$SPECIFIC_ATTRIBUTES");
    db::TField* fDescription = fQ->FieldByName("RDB$DESCRIPTION");
    for (; !fQ->Eof(); fQ->Next()) {
        auto col = std::make_unique<TColData>(&objs);
        col->ObjName = SystemName(fName);
        col->CharSet = SystemName(fCharSet);
        col->BaseName = fBase->IsNull() ? std::string() : SystemName(fBase);
        col->Attributes = fAttributes->IsNull() ? 0 : fAttributes->AsInteger();
        col->SpecificAttributes = TColData::OwnAttributes(fSpecific->AsString());
        col->Description = fDescription->AsString();
        if (ShowFullLog) DoLogNextLine("---" + col->ObjName);
        // The name is tested in a statement of its own because the move in the next call empties
        // col, and the order in which arguments are evaluated is not fixed.
        const bool accepted = AcceptObjName(col->ObjName, dboCollation);
        Store(std::move(col), accepted);
    }
    ResetSharedQuery();

    // Only the sets whose default is not their own-named collation: a handful
    // at most, against some fifty sets.
    fQ->SQL() = {"select rdb$character_set_name, rdb$default_collate_name from rdb$character_sets",
                 "where rdb$default_collate_name is distinct from rdb$character_set_name"};
    fQ->Open();
    // The earlier field pointer belonged to the first select, so fName is looked up again for this
    // one.
    fName = fQ->FieldByName("RDB$CHARACTER_SET_NAME");
    db::TField* fDefault = fQ->FieldByName("RDB$DEFAULT_COLLATE_NAME");
    // The "is distinct from" test also lets through sets with a null default; these are dropped
    // here and get no entry in the map.
    for (; !fQ->Eof(); fQ->Next())
        if (!fDefault->IsNull()) objs.CharSetDefaults[SystemName(fName)] = SystemName(fDefault);
    ResetSharedQuery();
}

}  // namespace dbc
