/*
 * Checks how a single field value converts between text, numbers and BLOBs, and how field and
 * parameter lists look up names. Fields are built by hand and filled through their setters, so no
 * database is needed; a small in-memory source stands in for BLOB storage. Conversions that cannot
 * be done raise db::EDatabaseError, while null reads as an empty or zero value.
 */
#include "platform/db/DataSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using db::TField;
using db::TFieldKind;

// The value is the integer times ten to the power of scale: 12345 with scale -2 is 123.45. Halves
// round away from zero, so 12.5 gives 13 and -12.5 gives -13. The text of -5 keeps its sign
// although the whole part is 0, and the smallest int64 is included because its magnitude does not
// fit in int64.
TEST(DataSetField, ScaledIntegersReadAsDecimalTextNumberAndRoundedInteger) {
    struct Case {
        int64_t value;
        int scale;
        const char* text;
        double number;
        int64_t rounded;
    } cases[] = {
        {12345, -2, "123.45", 123.45, 123},
        {-5, -2, "-0.05", -0.05, 0},
        {0, -2, "0.00", 0, 0},
        {125, -1, "12.5", 12.5, 13},
        {-125, -1, "-12.5", -12.5, -13},
        {7, 0, "7", 7, 7},
        {std::numeric_limits<int64_t>::min(), -4, "-922337203685477.5808", -922337203685477.5808, -922337203685478},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TField f("N", TFieldKind::Integer);
        f.SetInt(c.value, c.scale);
        EXPECT_EQ(f.AsString(), c.text);
        EXPECT_DOUBLE_EQ(f.AsFloat(), c.number);
        EXPECT_EQ(f.AsInt64(), c.rounded);
    }
}

TEST(DataSetField, NullReadsAsEmptyZeroAndFalse) {
    // A new field is null until a setter gives it a value.
    TField f("X", TFieldKind::Text);
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.AsString(), "");
    EXPECT_EQ(f.AsInteger(), 0);
    EXPECT_EQ(f.AsFloat(), 0);
    EXPECT_FALSE(f.AsBoolean());
    f.SetText("1");
    f.SetNull();
    EXPECT_EQ(f.AsString(), "");
}

// The view of a value in place reads a BLOB on first use as AsString does,
// and has nothing for a number, whose text exists only as a copy.
TEST(DataSetField, TextViewShowsTextAndBlobsWhereTheyLie) {
    struct Source : db::TBlobSource {
        int reads = 0;
        std::string ReadBlob(uint64_t id) override {
            ++reads;
            return "blob " + std::to_string(id);
        }
    } source;
    TField text("T", TFieldKind::Text);
    // The explicit length of 7 includes the trailing blanks, and the view keeps them.
    text.AssignText("NAME   ", 7);
    EXPECT_EQ(text.TextView(), "NAME   ");
    TField blob("B", TFieldKind::Blob);
    blob.SetBlob(&source, 7);
    EXPECT_EQ(blob.TextView(), "blob 7");
    EXPECT_EQ(blob.AsString(), "blob 7");
    // TextView and AsString together cost one read, so the BLOB text is kept after its first use.
    EXPECT_EQ(source.reads, 1);
    TField number("N", TFieldKind::Integer);
    number.SetInt(5, 0);
    EXPECT_EQ(number.TextView(), "");
    text.SetNull();
    EXPECT_EQ(text.TextView(), "");
}

TEST(DataSetField, TextConvertsToNumbersOrRaisesNamingTheField) {
    TField f("RDB$FIELD_TYPE", TFieldKind::Text);
    // Blanks around a number are ignored.
    f.SetText(" 42 ");
    EXPECT_EQ(f.AsInteger(), 42);
    EXPECT_DOUBLE_EQ(f.AsFloat(), 42);
    f.SetText("4.5e1");
    EXPECT_DOUBLE_EQ(f.AsFloat(), 45);
    f.SetText("abc");
    try {
        f.AsInteger();
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("RDB$FIELD_TYPE"), std::string::npos) << e.what();
    }
    EXPECT_THROW(f.AsFloat(), db::EDatabaseError);

    TField big("B", TFieldKind::Integer);
    // 2 to the power 40 exceeds the 32-bit range, so AsInteger raises instead of cutting the value
    // off.
    big.SetInt(int64_t(1) << 40, 0);
    EXPECT_EQ(big.AsInt64(), int64_t(1) << 40);
    EXPECT_THROW(big.AsInteger(), db::EDatabaseError);
}

TEST(DataSetField, FloatsPrintShortestAndRoundToIntegers) {
    TField f("F", TFieldKind::Float);
    f.SetFloat(2.5);
    EXPECT_EQ(f.AsString(), "2.5");
    EXPECT_EQ(f.AsInteger(), 3);
    f.SetFloat(-0.1);
    EXPECT_EQ(f.AsString(), "-0.1");
    EXPECT_EQ(f.AsInteger(), 0);
}

TEST(DataSetLists, NamesMatchWithoutCaseAndMissingNamesRaise) {
    db::TFields fields;
    fields.Add("RDB$RELATION_NAME", TFieldKind::Text);
    TField* desc = fields.Add("Descrição", TFieldKind::Text);
    EXPECT_EQ(fields.FieldByName("rdb$relation_name"), fields.Items(0));
    // Only the ASCII letters differ in case here; the accented ones are the same in both
    // spellings.
    EXPECT_EQ(fields.FieldByName("DESCRIção"), desc);
    // FindField returns null for an unknown name, while FieldByName raises and names it.
    EXPECT_EQ(fields.FindField("NOPE"), nullptr);
    try {
        fields.FieldByName("RDB$OWNER_NAME");
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("RDB$OWNER_NAME"), std::string::npos) << e.what();
    }

    db::TParams params;
    db::TParam* p = params.Add("Name");
    EXPECT_EQ(params.ParamByName("NAME"), p);
    try {
        params.ParamByName("OTHER");
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("OTHER"), std::string::npos) << e.what();
    }
}
