// The script reader on any text: the first byte picks the server the script
// is read for and the dialect it starts in, the rest is the script. After
// reading, the structure the script built is linked as an extraction's would be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"
#include "platform/rtl/StringList.h"

using namespace dbc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const TIBSQLServerVersionType kVersions[] = {st_InterBase_6x, st_Firebird_20, st_Firebird_25,
                                                        st_Firebird_30};
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    TIbExParser parser(nullptr);
    parser.IBServerOptions().SQLServerVersion = kVersions[pick % 4];
    parser.InitialSQLDialect = (pick >> 2) % 2 ? 1 : 3;
    parser.OnErrorMessage = [](TObject*, const std::string&) {};
    size_t seen = 0;
    parser.OnAddStatement = [&](TObject*, const std::string& aText, TStatType, const std::string& aObjName, TDbObject,
                                TDbOperation, const std::string& aOwnName, TStatement*& st) {
        // Every text handed on is a piece of the script (its line breaks
        // made CR LF), a hidden password at most a few characters longer.
        seen += aText.size() + aObjName.size() + aOwnName.size();
        if (aText.size() > 2 * text.size() + 16) __builtin_trap();
        st = nullptr;
    };
    parser.ParseScript(rtl::SplitLines(text), &objs);
    parser.Link_Depend();
    return seen > 0 ? 0 : 0;
}
