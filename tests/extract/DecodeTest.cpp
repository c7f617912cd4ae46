// The decoding rules every typed object goes through, on the codes the system
// tables hold, including servers and on-disk structures a test database
// cannot be made of (no precision column, ODS below 10).

#include <gtest/gtest.h>

#include <string>

#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/FldData.h"

using namespace dbc;

// The system tables hold scales as negative numbers: -2 becomes a Scale of 2. When a column turns
// into NUMERIC or DECIMAL, NumericFieldType keeps the storage type; otherwise it stays iftUnknown.
// INTEGER with scale -2 and no precision column becomes iftNumeric over iftInteger with precision
// 9. A reported precision of 6 over SMALLINT is lowered to 4. Scale is set even if the type stays
// as it was, as in the SMALLINT row without a precision column.
TEST(DecodeNumericType, SystemTableCodesBecomeTypesWithPrecisionAndScale) {
    struct Case {
        const char* what;
        int type, subType, scale;
        bool hasPrecisionColumn;
        int precision;
        bool odsGe10;
        TDBFieldType fieldType, numericFieldType;
        int expectPrecision, expectScale;
    } cases[] = {
        {"NUMERIC(18,2) on ODS 11", 16, 1, -2, true, 18, true, iftNumeric, iftBigInt, 18, 2},
        {"BIGINT codes below ODS 10 are not integer-like", 16, 1, -2, true, 18, false, iftBigInt, iftUnknown, 18, 2},
        {"the same below ODS 10 with sub-type 0", 16, 0, -2, true, 18, false, iftNumeric, iftBigInt, 18, 2},
        {"DECIMAL(5,2) stored as INTEGER", 8, 2, -2, true, 5, true, iftDecimal, iftInteger, 5, 2},
        {"NUMERIC(4,1) stored as SMALLINT", 7, 1, -1, true, 4, true, iftNumeric, iftSmallInt, 4, 1},
        {"a reported precision above the storage is lowered", 7, 1, -1, true, 6, true, iftNumeric, iftSmallInt, 4, 1},
        {"NUMERIC(15,2) in dialect 1 is stored as DOUBLE", 27, 1, -2, true, 15, true, iftNumeric,
         iftDoublePrecision, 15, 2},
        {"no precision column: INTEGER with scale", 8, 0, -2, false, 0, true, iftNumeric, iftInteger, 9, 2},
        {"no precision column ignores a precision", 7, 1, -1, false, 4, true, iftSmallInt, iftUnknown, 4, 1},
        {"plain INTEGER", 8, 0, 0, true, 0, true, iftInteger, iftUnknown, 0, 0},
        {"plain BIGINT", 16, 0, 0, true, 0, true, iftBigInt, iftUnknown, 0, 0},
        {"DOUBLE PRECISION with a null precision", 27, 0, 0, true, 0, true, iftDoublePrecision, iftUnknown, 0, 0},
        {"VARCHAR keeps what it has", 37, 0, 0, true, 0, true, iftVarchar, iftUnknown, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFldData f(nullptr);
        // The order matters: the raw code and the plain type it maps to are set first, and
        // DecodeNumericType then refines that type or leaves it, as it does for VARCHAR.
        f.FldType = c.type;
        f.FieldType = f.FldTypeFromIbType(c.type);
        DecodeNumericType(f, c.subType, c.scale, c.hasPrecisionColumn, c.precision, c.odsGe10);
        EXPECT_EQ(f.FieldType, c.fieldType);
        EXPECT_EQ(f.NumericFieldType, c.numericFieldType);
        EXPECT_EQ(f.Precision, c.expectPrecision);
        EXPECT_EQ(f.Scale, c.expectScale);
    }
}

TEST(NormalizeDefaultSource, StoredSourcesBecomeTheBareValue) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"DEFAULT 'A' /* c */", "'A'"},
        {"default current_date", "current_date"},
        {"  DEFAULT 0  ", "0"},
        {"= 0", "0"},
        {"DEFAULT '/* x */'", "'/* x */'"},
        {"DEFAULT 'it''s /* here */'", "'it''s /* here */'"},
        {"DEFAULT \"/* dq */\" /* gone */", "\"/* dq */\""},
        {"/* first */ DEFAULT 1", "1"},
        {"DEFAULT 1 /* unterminated", "1"},
        {"DEFAULT 1 -- stays", "1 -- stays"},
        {"DEFAULT\t1", "DEFAULT\t1"},  // only a blank after the keyword counts
        {"DEFAULTS", "DEFAULTS"},
        {"", ""},
    };
    // The rows share this one line, so the source is printed to show which of them failed.
    for (const Case& c : cases) EXPECT_EQ(NormalizeDefaultSource(c.source), c.expected) << c.source;
}

// The result starts at the opening parenthesis: whatever leads up to it, in either case and with
// or without a blank, is cut, and outer blanks and line breaks are trimmed. An empty source stays
// empty.
TEST(StripDomainCheck, OnlyTheConditionRemains) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"CHECK (VALUE > 0)", "(VALUE > 0)"},
        {"check(value in ('A','B'))", "(value in ('A','B'))"},
        {"CONSTRAINT CHECK (VALUE > 0)", "(VALUE > 0)"},
        {"  CHECK (VALUE > 0)\r\n", "(VALUE > 0)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StripDomainCheck(c.source), c.expected) << c.source;
}

// Rows read without ORDER BY come in the order the server keeps them: an
// owner whose rows come apart (a column added to an old table) still has one
// group, put in order, and every owner is found.
TEST(OwnerGroups, RowsThatComeApartMakeOneOrderedGroup) {
    TOwnerGroups<int> groups;
    const std::pair<const char*, int> rows[] = {{"T2", 2}, {"T1", 3}, {"T2", 1}, {"T1", 1}, {"T3", 1}, {"T2", 3}};
    // Of() makes the group on an owner's first row and returns the same group afterwards. T2
    // arrives as 2, 1, 3 with other owners in between.
    for (const auto& [owner, position] : rows) groups.Of(owner).push_back(position);
    // Sorting comes after the last row and before the groups are taken. It works within each
    // group, turning T2 into 1, 2, 3.
    groups.Sort([](int a, int b) { return a < b; });
    EXPECT_EQ(groups.Take("T2"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(groups.Take("T1"), (std::vector<int>{1, 3}));
    EXPECT_EQ(groups.Take("T3"), (std::vector<int>{1}));
    // Looking up an owner that had no rows gives null, not an empty group.
    EXPECT_EQ(groups.Find("T4"), nullptr);
}
