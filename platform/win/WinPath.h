#pragma once
// Windows file names on a POSIX file system. The installation's database paths
// are fixed Windows paths with a drive letter; here the drive stands for a root
// folder, and because Windows ignores the case of names (the fixed paths spell
// the same folder "BD" and "bd"), each component is matched against what exists
// without regard to case.

#include <string>

namespace win {

// "C:\A\B\c.fdb" becomes <root>/A/B/c.fdb. Each component takes the spelling of
// an existing entry of its folder: the exact name when it exists, otherwise the
// first entry (in byte order) equal to it without regard to ASCII case. From the
// first component that matches nothing on, the rest is kept as written, so the
// error of a missing file still names it. A text without a drive letter (empty,
// or already a POSIX path) is returned unchanged.
std::string MapWindowsPath(const std::string& path, const std::string& root);

// As above with the root from the environment setting ATUALIZA_ROOT ("/" when
// it is not set or empty).
std::string MapWindowsPath(const std::string& path);

}  // namespace win
