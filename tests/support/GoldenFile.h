#pragma once
// A text compared line by line with a reviewed file under tests/golden, so
// any change of text or order shows up in review. Set UPDATE_GOLDEN=1 to
// rewrite the file after reviewing a change.

#include <string>

namespace testsupport {

// Fails the calling test at the first line that differs from the file.
void ExpectGoldenFile(const std::string& name, const std::string& got);

}  // namespace testsupport
