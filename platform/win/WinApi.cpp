#include "platform/win/WinApi.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>

namespace win {

namespace {
// Everything runs on the main thread, as with a real window's message queue,
// which belongs to the thread that created the window.
struct Windows {
    std::map<HWND, WNDPROC> procs;
    std::deque<MSG> queue;
    HWND next = 1;
};
// Never destroyed: forms owned by static objects (the application object) give
// their handles back during the program's exit, after a local static would be
// gone.
Windows& State() {
    static Windows* w = new Windows;
    return *w;
}
}  // namespace

HWND CreateWindowHandle(WNDPROC proc) {
    Windows& w = State();
    HWND h = w.next++;
    w.procs.emplace(h, std::move(proc));
    return h;
}

bool DestroyWindow(HWND hwnd) { return State().procs.erase(hwnd) > 0; }

bool IsWindow(HWND hwnd) { return State().procs.count(hwnd) > 0; }

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return false;
    State().queue.push_back(MSG{hwnd, msg, wParam, lParam});
    return true;
}

bool PeekMessage(MSG& msg) {
    Windows& w = State();
    if (w.queue.empty()) return false;
    msg = w.queue.front();
    w.queue.pop_front();
    return true;
}

void DispatchMessage(const MSG& msg) {
    Windows& w = State();
    auto it = w.procs.find(msg.hwnd);
    if (it == w.procs.end()) return;
    // The procedure may destroy its own window; keep it alive for the call.
    WNDPROC proc = it->second;
    proc(msg);
}

// The waits only give a window time to show. A harness that starts the
// program hundreds of times, with no one looking at the window, may cap them
// through ATUALIZA_SLEEP_CAP_MS (unset or empty: no cap).
void Sleep(unsigned milliseconds) {
    static const long long cap = [] {
        const char* text = std::getenv("ATUALIZA_SLEEP_CAP_MS");
        if (text == nullptr || *text == '\0') return -1LL;
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        return *end == '\0' && value >= 0 ? value : -1LL;
    }();
    const long long wait = cap >= 0 && cap < milliseconds ? cap : milliseconds;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

}  // namespace win
