#pragma once
// Keeps two updaters from working at the same time: on one installation
// (beside the executable: one writer of its log) or on one database (beside
// the database file: a second updater would run the whole script again over
// the first's changes).

#include <stdexcept>
#include <string>

#include "platform/zeos/ZConnection.h"

// A lock file that cannot be created or locked: a folder the program may not
// write to is no sign of another update.
class ELockFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TInstanceLock {
public:
    // The lock file; it is created when missing and never removed, so that it
    // needs no cleaning after a kill (the system lets go of a dead holder).
    explicit TInstanceLock(std::string path);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock, waiting up to that many seconds for another holder;
    // false when it is still held then. Raises ELockFile, naming the file and
    // the system's reason, when the file cannot be opened or locked.
    bool Acquire(int waitSeconds);
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
    int fFd = -1;
};

// Another updater attached to the database that c is connected to through
// its server (from another computer, or by another path to the file, so
// that no lock file of ours stands between us), as "processo PID, PROGRAM";
// empty when there is none. The server names each attachment's program.
std::string OtherUpdaterAttached(zeos::TZConnection& c);
