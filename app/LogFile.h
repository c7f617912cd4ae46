#pragma once
// The updater's log file, logUpdate.txt: one time-stamped line per message,
// capped at 3000 lines.

#include <string>

// Appends one line to the log in that folder. Never raises: a log that
// cannot be written loses the line, which goes to stderr instead.
void GravarLogEm(const std::string& pasta, const std::string& texto);
