#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

TInstanceLock::TInstanceLock(std::string path) : fPath(std::move(path)) {}

TInstanceLock::~TInstanceLock() {
    if (fFd >= 0) ::close(fFd);  // closing lets go of the lock
}

bool TInstanceLock::Acquire(int waitSeconds) {
    if (fFd < 0) fFd = ::open(fPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fFd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    while (true) {
        if (::flock(fFd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}
