/*
 * Checks how a Windows path is mapped to a local one: the drive gives way to a root folder and
 * each component is matched with existing entries regardless of case. The first test passes the
 * root explicitly; the second takes it from ATUALIZA_ROOT, which RootSetting changes and puts
 * back. The file system must distinguish case, since Dup/bd and Dup/BD have to be separate
 * folders.
 */
#include "platform/win/WinPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using win::MapWindowsPath;

namespace {

// Sets or removes ATUALIZA_ROOT for the life of the object.
class RootSetting {
public:
    explicit RootSetting(const char* value) {
        // The old value is copied before the variable changes, because setenv and unsetenv may
        // invalidate the pointer from getenv.
        if (const char* old = std::getenv("ATUALIZA_ROOT")) fOld = old;
        if (value) setenv("ATUALIZA_ROOT", value, 1);
        else unsetenv("ATUALIZA_ROOT");
    }
    ~RootSetting() {
        // An empty fOld means the variable did not exist before, so it is removed rather than left
        // set to an empty string.
        if (fOld) setenv("ATUALIZA_ROOT", fOld->c_str(), 1);
        else unsetenv("ATUALIZA_ROOT");
    }

private:
    std::optional<std::string> fOld;
};

}  // namespace

TEST(MapWindowsPath, ResolvesEachComponentWithoutRegardToCase) {
    testsupport::TempDir root;
    const fs::path r = root.path();
    fs::create_directories(r / "Vantriso/PDV/BD/Update");
    fs::create_directories(r / "Vantriso/Server/bd/Update");
    testsupport::WriteFile((r / "Vantriso/PDV/BD/DATPDV.fdb").string(), "");
    testsupport::WriteFile((r / "Vantriso/Server/bd/Update/basenovo.fdb").string(), "");
    // Two spellings of one name side by side: the exact one wins.
    fs::create_directories(r / "Dup/bd");
    fs::create_directories(r / "Dup/BD");

    // Dup\\Bd matches neither spelling exactly and must give BD, the first in byte order, whatever
    // order the folder lists its entries in. In C:\\vantriso\\Nada\\bd\\X.fdb, vantriso becomes
    // Vantriso, Nada is missing, and the rest is kept as written.
    struct Case {
        const char* windows;
        fs::path expected;
    } cases[] = {
        {"C:\\Vantriso\\PDV\\BD\\DATPDV.fdb", r / "Vantriso/PDV/BD/DATPDV.fdb"},
        {"c:\\VANTRISO\\pdv\\bd\\datpdv.FDB", r / "Vantriso/PDV/BD/DATPDV.fdb"},
        // The two spellings of the SERVER folder reach the same folder.
        {"C:\\Vantriso\\Server\\bd\\base.fdb", r / "Vantriso/Server/bd/base.fdb"},
        {"C:\\Vantriso\\Server\\BD\\Update\\basenovo.fdb", r / "Vantriso/Server/bd/Update/basenovo.fdb"},
        // From the first missing component on, the rest stays as written.
        {"C:\\Vantriso\\PDV\\BD\\Update\\datpdvnovo.fdb", r / "Vantriso/PDV/BD/Update/datpdvnovo.fdb"},
        {"C:\\vantriso\\Nada\\bd\\X.fdb", r / "Vantriso/Nada/bd/X.fdb"},
        {"C:/Vantriso//PDV/bd/", r / "Vantriso/PDV/BD"},
        {"C:\\Dup\\bd", r / "Dup/bd"},
        {"C:\\Dup\\BD", r / "Dup/BD"},
        {"C:\\Dup\\Bd", r / "Dup/BD"},
        // Not a Windows path: left alone.
        {"", ""},
        {"/var/db/x.fdb", "/var/db/x.fdb"},
    };
    for (const Case& c : cases) EXPECT_EQ(MapWindowsPath(c.windows, r.string()), c.expected.string()) << c.windows;
}

TEST(MapWindowsPath, RootComesFromTheEnvironment) {
    testsupport::TempDir root;
    fs::create_directories(root.path() / "Vantriso");
    {
        RootSetting set(root.path().c_str());
        EXPECT_EQ(MapWindowsPath("C:\\VANTRISO\\a.fdb"), (root.path() / "Vantriso/a.fdb").string());
    }
    // A missing variable and an empty one both make / the root. The expected /tmp relies on the
    // machine having that folder and no /TMP.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        RootSetting set(unset);
        EXPECT_EQ(MapWindowsPath("C:\\TMP"), "/tmp");
    }
}
