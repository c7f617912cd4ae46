/*
 * Joins the executor's lines into one text and writes text to disk, as two independent steps.
 */
#include "app/ScriptFile.h"

#include <fstream>
#include <vector>

std::string ScriptText(dbc::TIBSQLExec& exec, const std::function<std::string(const std::string&)>& hide) {
    std::vector<std::string> lines;
    exec.GetScript(lines, false);
    std::string script;
    for (const std::string& l : lines) script += hide(l) + "\n";
    return script;
}

bool WriteScriptFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Flushing here reports a full disk that the destructor would swallow.
    return (f << text) && f.flush();
}
