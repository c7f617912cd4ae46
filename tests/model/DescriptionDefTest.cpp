// The description statement of every described class in the three modes.
#include <gtest/gtest.h>

#include <functional>

#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

using namespace dbc;

namespace {

// Holds the structure and one owner of each kind that fields are tested with. The order of members
// matters: objs is constructed first because the others are given its address, and it is destroyed
// last.
struct Fixture {
    TObjs objs;
    TTblData table{&objs};
    TViwData view{&objs};
    TPrcData proc{&objs};
    Fixture() {
        objs.SetDatabaseType(dbInterBase);
        // The server version stays fixed, so the differences between the expected texts come from
        // the description mode alone.
        objs.IBServerOptions().SQLServerVersion = st_Firebird_25;
        // Mixed case forces quotes in DESCRIBE and COMMENT, while the system-table form compares
        // the name as a string literal. The other two owners are in capitals and stay bare.
        table.ObjName = "Sales";
        view.ObjName = "V_SALES";
        proc.ObjName = "P_SUM";
    }
    template <class T>
    std::unique_ptr<T> Make(const std::string& name) {
        // The object knows its structure but is not added to it, so the caller owns it and its
        // lifetime ends with the row.
        auto o = std::make_unique<T>(&objs);
        o->ObjName = name;
        // The apostrophe shows that the text is escaped: it's must come out as 'it''s' in each
        // mode.
        o->Description = "it's";
        return o;
    }
    // Makes a column or a parameter, depending on the owner. A table or view leads to
    // RDB$RELATION_FIELDS, a procedure to RDB$PROCEDURE_PARAMETERS. With a null owner the links
    // stay unset, and no statement can be formed.
    std::unique_ptr<TFldData> Field(TDbObj* owner, const std::string& name) {
        auto f = Make<TFldData>(name);
        if (owner) {
            f->OwnName = owner->ObjName;
            // The owners passed in are members of the fixture, so they are still there when the
            // field is asked for its text.
            f->OwnObj = owner;
        }
        return f;
    }
};

}  // namespace

// Each row gives the expected text for one class in the system-table, DESCRIBE and COMMENT modes.
TEST(DescriptionDef, EveryClassInEveryMode) {
    Fixture fx;
    struct Case {
        // A function rather than a finished object, because the fields need the fixture's owners
        // and a unique_ptr could not be copied out of the constant table.
        std::function<std::unique_ptr<TDbObj>(Fixture&)> make;
        const char* sysTables;
        const char* describe;
        const char* comment;
    };
    // DESCRIBE and COMMENT both end in the description, so the rows hold just the part before it:
    // "DESCRIBE DOMAIN D_MONEY" plus this tail. The UPDATE has the description in the middle and
    // is written out in full.
    const std::string D = "\r\n'it''s'";
    const Case cases[] = {
        {[](Fixture& f) { return f.Make<TDmnData>("D_MONEY"); },
         "UPDATE RDB$FIELDS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$FIELD_NAME = 'D_MONEY'",
         "DESCRIBE DOMAIN D_MONEY", "COMMENT ON DOMAIN D_MONEY IS"},
        {[](Fixture& f) { return f.Make<TTblData>("Sales"); },
         "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$RELATION_NAME = 'Sales'",
         "DESCRIBE TABLE \"Sales\"", "COMMENT ON TABLE \"Sales\" IS"},
        {[](Fixture& f) { return f.Make<TViwData>("V1"); },
         "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$RELATION_NAME = 'V1'",
         "DESCRIBE VIEW V1", "COMMENT ON VIEW V1 IS"},
        {[](Fixture& f) { return f.Make<TPrcData>("P1"); },
         "UPDATE RDB$PROCEDURES SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$PROCEDURE_NAME = 'P1'",
         "DESCRIBE PROCEDURE P1", "COMMENT ON PROCEDURE P1 IS"},
        {[](Fixture& f) { return f.Make<TTrgData>("T1"); },
         "UPDATE RDB$TRIGGERS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$TRIGGER_NAME = 'T1'",
         "DESCRIBE TRIGGER T1", "COMMENT ON TRIGGER T1 IS"},
        {[](Fixture& f) { return f.Make<TExcData>("E1"); },
         "UPDATE RDB$EXCEPTIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$EXCEPTION_NAME = 'E1'",
         "DESCRIBE EXCEPTION E1", "COMMENT ON EXCEPTION E1 IS"},
        {[](Fixture& f) { return f.Make<TIdxData>("I1"); },
         "UPDATE RDB$INDICES SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$INDEX_NAME = 'I1'",
         "DESCRIBE INDEX I1", "COMMENT ON INDEX I1 IS"},
        {[](Fixture& f) { return f.Make<TUdfData>("F1"); },
         "UPDATE RDB$FUNCTIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$FUNCTION_NAME = 'F1'",
         "DESCRIBE FUNCTION F1", "COMMENT ON EXTERNAL FUNCTION F1 IS"},
        {[](Fixture& f) { return f.Make<TGnrData>("G1"); },
         "UPDATE RDB$GENERATORS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$GENERATOR_NAME = 'G1'",
         "DESCRIBE GENERATOR G1", "COMMENT ON GENERATOR G1 IS"},
        {[](Fixture& f) { return f.Make<TRolData>("R1"); },
         "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$ROLE_NAME = 'R1'", "DESCRIBE ROLE R1",
         "COMMENT ON ROLE R1 IS"},
        {[](Fixture& f) { return f.Field(&f.table, "Qty"); },
         "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$RELATION_NAME = 'Sales' AND "
         "RDB$FIELD_NAME = 'Qty'",
         "DESCRIBE FIELD \"Qty\" TABLE \"Sales\"", "COMMENT ON COLUMN \"Sales\".\"Qty\" IS"},
        {[](Fixture& f) { return f.Field(&f.view, "QTY"); },
         "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$RELATION_NAME = 'V_SALES' AND "
         "RDB$FIELD_NAME = 'QTY'",
         "DESCRIBE FIELD QTY VIEW V_SALES", "COMMENT ON COLUMN V_SALES.QTY IS"},
        {[](Fixture& f) { return f.Field(&f.proc, "A"); },
         "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$PROCEDURE_NAME = 'P_SUM' "
         "AND RDB$PARAMETER_NAME = 'A'",
         "DESCRIBE PARAMETER A PROCEDURE P_SUM", "COMMENT ON PARAMETER P_SUM.A IS"},
        {[](Fixture& f) { return f.Field(nullptr, "LOOSE"); }, "", "", ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDbObj> o = c.make(fx);
        // The mode is changed on the structure after the object was made, so one object must give
        // a different text on each call; a text kept from an earlier call would fail here.
        fx.objs.IBServerOptions().IBCompareOptions.UpdateDescriptionMode = udSysTables;
        EXPECT_EQ(o->DescriptionDef(), c.sysTables) << o->ClassName() << " " << o->ObjName;
        fx.objs.IBServerOptions().IBCompareOptions.UpdateDescriptionMode = udDescribe;
        // An empty expectation has a zero first character. It must stay empty instead of becoming
        // the bare tail, which is the case for the field without an owner.
        EXPECT_EQ(o->DescriptionDef(), *c.describe ? c.describe + D : "") << o->ClassName() << " " << o->ObjName;
        fx.objs.IBServerOptions().IBCompareOptions.UpdateDescriptionMode = udComment;
        EXPECT_EQ(o->DescriptionDef(), *c.comment ? c.comment + D : "") << o->ClassName() << " " << o->ObjName;
        fx.objs.CompareObjects.Exclude(coDescription);
        EXPECT_EQ(o->DescriptionDef(), "") << "descriptions are not compared";
        // The fixture is shared by the rows. Without putting the category back, the next object
        // would give an empty text in each mode.
        fx.objs.CompareObjects.Include(coDescription);
    }
}
