#pragma once
// The updater's log file, logUpdate.txt: one time-stamped line per message.
// Several programs may write it at once (a scheduled start while an update
// runs waits and says so): each line is appended on its own, and the file is
// only cut back to the 3000-line cap when a run starts, so that no run loses
// its own lines.

#include <string>

// Appends one line to the log in that folder. Never raises: a log that
// cannot be written loses the line, which goes to stderr instead; false then.
bool GravarLogEm(const std::string& pasta, const std::string& texto);

// Empties a log of 3000 lines or more, leaving the line that says so. Called
// by the run that holds the installation's lock, before its first line.
void LimitarLogEm(const std::string& pasta);

// Why no line can be appended to the log in that folder (the system's
// reason), or empty when one can. Creates an empty log when there is none.
std::string LogInacessivel(const std::string& pasta);

// The log file of that folder.
std::string ArquivoDeLog(const std::string& pasta);
