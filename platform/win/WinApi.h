#pragma once
// The few Windows calls the updater relies on: a sleep, and a per-thread queue
// of posted window messages with window procedures registered by handle. There
// is no display here, so a "window" is only a handle and the procedure that
// receives its messages.

#include <cstdint>
#include <functional>

namespace win {

using HWND = std::uintptr_t;  // 0 is no window
using UINT = unsigned;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr UINT WM_CLOSE = 0x0010;

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr int IDOK = 1;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using WNDPROC = std::function<void(const MSG&)>;

// Handles are never reused, so a message left behind for a destroyed window can
// never reach a later one.
HWND CreateWindowHandle(WNDPROC proc);
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Queues the message for the window; false when the handle is not a window.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Takes the oldest pending message; false when none is pending.
bool PeekMessage(MSG& msg);
// Hands the message to its window's procedure; a message whose window has been
// destroyed in the meantime is dropped.
void DispatchMessage(const MSG& msg);

void Sleep(unsigned milliseconds);

}  // namespace win
