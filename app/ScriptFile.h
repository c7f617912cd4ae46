#pragma once
// The update script as a file: what fbschema diff writes and what the
// updater's dry run leaves beside its log, in one form, so that support reads
// the same script from either.

#include <functional>
#include <string>

#include "engine/exec/SQLExec.h"

// The script the executor holds, one statement line per text line; each line
// goes through hide (a password a server message or statement repeats).
std::string ScriptText(dbc::TIBSQLExec& exec, const std::function<std::string(const std::string&)>& hide);

// Writes the text to path, replacing it; false when it cannot be written.
bool WriteScriptFile(const std::string& path, const std::string& text);
