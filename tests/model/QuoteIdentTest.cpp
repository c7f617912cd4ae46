/*
 * Checks when an identifier is put in double quotes and which word table that decision rests on.
 * The first test calls the quoting function directly over a table of names, dialects and server
 * versions. The second looks at the codes behind the words, and the third goes through whole
 * objects, which take dialect and version from the collection they belong to.
 */
#include <gtest/gtest.h>

#include "engine/kinds/ExcData.h"
#include "engine/model/Objs.h"
#include "engine/core/IbReservedWords.h"

using namespace dbc;

TEST(QuoteIdent, DialectVersionAndWordTable) {
    // In dialect 3 a name stays plain if it starts with an upper-case letter, goes on with
    // upper-case letters, digits, $ or _, and is no keyword of the given version. So A$1_B is
    // plain and _X is quoted. A quote inside the name is doubled. The rows for dialects 1 and 2
    // come back unchanged, even ORDER ITEMS with its space.
    struct Case {
        const char* ident;
        int dialect;
        TIBSQLServerVersionType version;
        const char* want;
    } cases[] = {
        {"ORDERS", 3, st_Firebird_25, "ORDERS"},
        {"Orders", 3, st_Firebird_25, "\"Orders\""},
        {"1ORDERS", 3, st_Firebird_25, "\"1ORDERS\""},
        {"ORDER ITEMS", 3, st_Firebird_25, "\"ORDER ITEMS\""},
        {"_X", 3, st_Firebird_25, "\"_X\""},
        {"ÇÃO", 3, st_Firebird_25, "\"ÇÃO\""},
        {"A$1_B", 3, st_Firebird_25, "A$1_B"},
        {"ROWS", 3, st_Firebird_25, "\"ROWS\""},      // further keyword
        {"TRIM", 3, st_Firebird_25, "\"TRIM\""},
        {"ORDER", 3, st_Firebird_25, "\"ORDER\""},    // reserved word
        {"TYPE", 3, st_Firebird_25, "\"TYPE\""},
        {"POSITION", 3, st_Firebird_25, "\"POSITION\""},
        {"LEVEL", 3, st_Firebird_25, "\"LEVEL\""},
        {"CASCADE", 3, st_Firebird_25, "CASCADE"},    // not reserved on 2.5
        {"CASCADE", 3, st_Firebird_30, "\"CASCADE\""},
        {"ROWS", 3, st_FireBird_15, "ROWS"},
        {"BIGINT", 3, st_FireBird_15, "\"BIGINT\""},
        {"A\"B", 3, st_Firebird_25, "\"A\"\"B\""},
        {"", 3, st_Firebird_25, ""},
        {"Orders", 1, st_Firebird_25, "Orders"},
        {"ORDER", 1, st_Firebird_25, "ORDER"},
        {"ORDER ITEMS", 2, st_Firebird_25, "ORDER ITEMS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IbQuoteIdent(c.ident, c.dialect, c.version), c.want)
            << c.ident << " dialect " << c.dialect << " version " << c.version;
}

TEST(QuoteIdent, WordTableCodesAndSynonyms) {
    EXPECT_EQ(IbReservedWords().size(), 196u);
    EXPECT_EQ(IbWordSymbol("INT"), IbWordSymbol("INTEGER"));
    EXPECT_EQ(IbWordSymbol("DESCENDING"), IbWordSymbol("DESC"));
    // Two unknown words would also compare equal, both being 0; this inequality shows that the
    // codes tell words apart.
    EXPECT_NE(IbWordSymbol("DESC"), IbWordSymbol("ASC"));
    EXPECT_EQ(IbWordSymbol("NOSUCHWORD"), 0);
    EXPECT_TRUE(IbSymbolIsDataType(IbWordSymbol("VARCHAR")));
    EXPECT_FALSE(IbSymbolIsDataType(IbWordSymbol("SELECT")));
}

TEST(QuoteIdent, ObjectsQuoteWithTheirCollectionsOptions) {
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    objs.IBServerOptions().SQLServerVersion = st_Firebird_25;
    TExcData e(&objs);
    e.ObjName = "Orders";
    EXPECT_EQ(e.DropDef(), "/* Drop: Orders (TExcData) */\r\nDROP EXCEPTION \"Orders\"");
    // The same object answers differently after the option changes, so the options must be read at
    // each call and not kept from construction.
    objs.IBServerOptions().SQLDialect = 1;
    EXPECT_EQ(e.ObjFullName(), "Orders");
    TExcData loose(nullptr);
    loose.ObjName = "Orders";
    EXPECT_EQ(loose.ObjFullName(), "Orders") << "an object outside a collection is written as it is";
}
