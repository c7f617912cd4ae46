// Preloaded into a program under test: kills it (SIGKILL, as a power cut
// stops it) at its KILL_AT_WRITE-th positioned write to a file, counted from
// the first write after the file KILL_AFTER_FILE exists (from the start when
// it is not set). The database engine writes its pages that way, so a test
// can cut a statement at each page it writes, in turn, wherever the engine is
// in its work.

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> started{false};
std::atomic<long> written{0};

void KillWhenDue() {
    static const char* const after = std::getenv("KILL_AFTER_FILE");
    static const long at = std::getenv("KILL_AT_WRITE") ? std::atol(std::getenv("KILL_AT_WRITE")) : 0;
    if (at <= 0) return;
    if (!started && (!after || ::access(after, F_OK) == 0)) started = true;
    if (started && ++written == at) ::kill(::getpid(), SIGKILL);
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    KillWhenDue();
    return real(fd, buf, n, offset);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    KillWhenDue();
    return real(fd, buf, n, offset);
}
