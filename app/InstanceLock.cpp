#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

TInstanceLock::TInstanceLock(std::string path) : fPath(std::move(path)) {}

TInstanceLock::~TInstanceLock() {
    if (fFd >= 0) ::close(fFd);  // closing lets go of the lock
}

bool TInstanceLock::Acquire(int waitSeconds) {
    if (fFd < 0) fFd = ::open(fPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fFd < 0) throw ELockFile("não é possível criar a trava " + fPath + ": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    while (true) {
        if (::flock(fFd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw ELockFile("não é possível travar " + fPath + ": " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

namespace {

// Whether a program path names the updater, on this system or on Windows.
bool IsUpdater(std::string program) {
    const size_t slash = program.find_last_of("/\\");
    if (slash != std::string::npos) program.erase(0, slash + 1);
    std::transform(program.begin(), program.end(), program.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return program == "atualiza-banco" || program == "atualiza-banco.exe";
}

}  // namespace

std::string OtherUpdaterAttached(zeos::TZConnection& c) {
    zeos::TZQuery q;
    q.SetConnection(&c);
    q.ParamCheck = false;
    // Firebird 2.5 keeps the same columns; only the administrator sees every
    // attachment, and the updater logs in as the administrator.
    q.SetSQLText(
        "SELECT MON$REMOTE_PID, TRIM(MON$REMOTE_PROCESS) FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$REMOTE_PROCESS IS NOT NULL");
    q.Open();
    std::string found;
    for (; found.empty() && !q.Eof(); q.Next()) {
        const long long pid = q.Fields().Items(0)->AsInt64();
        const std::string program = q.Fields().Items(1)->AsString();
        // Our own other connections are no other update.
        if (IsUpdater(program) && pid != ::getpid()) found = "processo " + std::to_string(pid) + ", " + program;
    }
    q.Close();
    return found;
}
