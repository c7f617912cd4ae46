/*
 * Reads settings from the process environment anew at each call, and replaces an unset or empty
 * one with a default.
 */
#include "engine/core/Settings.h"

#include <cstdlib>

#include "engine/core/TextHelpers.h"

namespace dbc {

static std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

std::string AdminUserName() { return EnvOr("ISC_USER", "SYSDBA"); }
std::string AdminPassword() { return EnvOr("ISC_PASSWORD", "plumtrees"); }

std::string SettingText(const char* name, const std::string& fallback) { return EnvOr(name, fallback.c_str()); }

int SettingInt(const char* name, int fallback) {
    int v = 0;
    // A number outside the int range, such as 3000000000, also gives the fallback; $1F is read as
    // 31.
    return TryParseInt(EnvOr(name, ""), v) ? v : fallback;
}

}  // namespace dbc
