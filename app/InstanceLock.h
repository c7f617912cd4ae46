#pragma once
// Keeps two updaters from working on one installation at the same time: the
// second would find the databases held, or change them under the first.

#include <string>

class TInstanceLock {
public:
    // The lock file; it is created when missing and never removed, so that it
    // needs no cleaning after a kill (the system lets go of a dead holder).
    explicit TInstanceLock(std::string path);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock, waiting up to that many seconds for another holder;
    // false when it is still held then (or the file cannot be opened).
    bool Acquire(int waitSeconds);
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
    int fFd = -1;
};
