// Inputs the fuzzers found faults with, kept so that the faults stay mended:
// each body is read to its end without a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <string>

#include "tests/parse/ParseFixture.h"

using namespace dbc;

namespace {

struct Finding {
    const char* what;
    std::string body;
};

const Finding kFindings[] = {
    {"integer literal beyond 64 bits inside a body", std::string("COLLA\x05(min_saRETURNSmax_sa") +
                                                         std::string(60, '6') + std::string("\x06\0\0\0\0\0\0\0", 8) +
                                                         std::string(22, '6') + "lary)"},
};

}  // namespace

TEST(FuzzFindings, EveryKindOfBodyReadsEachFindingToItsEnd) {
    for (const Finding& f : kFindings) {
        parsetest::ShopFixture s;
        TPrcData* p = s.Procedure("P_F", f.body);
        TTrgData* t = s.Trigger("T_F", "ORDERS", f.body);
        TViwData* v = s.View("V_F", f.body, {});
        for (TDbObj* o : {static_cast<TDbObj*>(p), static_cast<TDbObj*>(t), static_cast<TDbObj*>(v)})
            s.parser.ParseObjBody(o);
        EXPECT_FALSE(s.Errors().empty()) << f.what;
    }
}
