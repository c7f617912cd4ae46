#include "app/TerminalProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {

void WriteAll(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;  // a terminal gone away loses its bar, nothing else
        done += static_cast<size_t>(n);
    }
}

// Cuts at a character boundary: a caption may hold accented names.
std::string FitUtf8(const std::string& s, size_t columns) {
    size_t cols = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (cols == columns) break;
        ++cols;
    }
    return s.substr(0, i);
}

}  // namespace

TTerminalProgress::TTerminalProgress(int fd, bool wanted) : fFd(fd), fActive(wanted && ::isatty(fd) == 1) {}

TTerminalProgress::~TTerminalProgress() { Clear(); }

void TTerminalProgress::Caption(const std::string& text) {
    if (!fActive || text.empty()) return;
    fCaption = text;
    Draw();
}

void TTerminalProgress::Update(int value, int maxValue) {
    if (!fActive) return;
    // The engine counts from zero to the last index; a maximum of zero is
    // a step of one item.
    const long long v = std::max(value, 0), m = std::max(maxValue, 0);
    fPercent = m == 0 ? 100 : static_cast<int>(std::min<long long>(v * 100 / m, 100));
    Draw();
}

void TTerminalProgress::Draw() {
    winsize ws{};
    size_t width = 80;
    if (::ioctl(fFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 40) width = ws.ws_col;
    constexpr int kBar = 24;
    const int filled = fPercent * kBar / 100;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBar - filled), '.') + "] ";
    const std::string pct = std::to_string(fPercent) + "%";
    line += std::string(4 - std::min<size_t>(pct.size(), 4), ' ') + pct + " ";
    line = FitUtf8(line + fCaption, width - 1);
    if (line == fLast) return;
    fLast = line;
    fShown = true;
    WriteAll(fFd, "\r\x1b[K" + line);
}

void TTerminalProgress::Clear() {
    if (!fActive || !fShown) return;
    WriteAll(fFd, "\r\x1b[K");
    fShown = false;
    fLast.clear();
}
