/*
 * Compares a text with a stored file line by line and stops at the first difference, after
 * rewriting the file if UPDATE_GOLDEN starts with 1.
 */
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/rtl/StringList.h"
#include "tests/support/TempDir.h"

namespace testsupport {

void ExpectGoldenFile(const std::string& name, const std::string& got) {
    const std::string path = std::string(ATUALIZA_SOURCE_DIR) + "/tests/golden/" + name;
    if (const char* u = std::getenv("UPDATE_GOLDEN"); u && *u == '1') WriteFile(path, got);
    std::vector<std::string> want = rtl::SplitLines(ReadFile(path));
    std::vector<std::string> have = rtl::SplitLines(got);
    // Running to the longer length lets the two bounds checks report an extra or missing line
    // before either vector is read past its end.
    for (size_t i = 0; i < std::max(want.size(), have.size()); ++i) {
        ASSERT_LT(i, want.size()) << name << ": extra line " << i + 1 << ": " << have[i];
        ASSERT_LT(i, have.size()) << name << ": missing line " << i + 1 << ": " << want[i];
        ASSERT_EQ(have[i], want[i]) << name << ": line " << i + 1;
    }
}

}  // namespace testsupport
