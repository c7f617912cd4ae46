#pragma once
// What the command line asks of the updater. The store's scheduled task
// starts it with -s and support staff by hand; an argument it does not know
// must never be taken for "update the store".

#include <string>
#include <vector>

struct TRunOptions {
    enum TAction { raUpdate, raHelp, raVersion, raUsageError };
    TAction Action = raUpdate;
    // -s: no final message; the program ends by itself.
    bool Silent = false;
    // --dry-run: both pairs read and compared, their scripts written beside
    // the log; nothing changed, no copy taken.
    bool DryRun = false;
    // What was wrong, for raUsageError.
    std::string Error;
};

// The options of these arguments (the program's name left out).
TRunOptions ParseRunOptions(const std::vector<std::string>& args);

// The options of this process's command line, read once.
const TRunOptions& ProcessRunOptions();

// For --help, and after the error of a wrong argument.
std::string UsageText();

// For --version: the program's and the Firebird client library's.
std::string VersionText();
// The version the updater and fbschema share, and the client library's.
std::string ProgramVersion();
std::string ClientLibraryVersion();

// The exit status of a program that could not run: neither log nor lock can
// be written beside it, and nothing was updated.
inline constexpr int kExitCannotRun = 2;
// The exit status of a wrong argument.
inline constexpr int kExitUsage = 3;
