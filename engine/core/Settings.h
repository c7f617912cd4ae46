#pragma once
// Settings that come from outside the program. The administrator login of the
// databases is read from Firebird's own environment names, so no password is
// built into the code.

#include <string>

namespace dbc {

// ISC_USER, default "SYSDBA".
std::string AdminUserName();
// ISC_PASSWORD, default "plumtrees" (the installations' administrator password).
std::string AdminPassword();

// A text from the environment; the fallback when it is unset or empty.
std::string SettingText(const char* name, const std::string& fallback = "");

// A whole number from the environment; the fallback when it is unset, empty
// or not a number.
int SettingInt(const char* name, int fallback);

}  // namespace dbc
