// Started by scripts/windows/test-backend before the tests: it makes Wine's
// virtual desktop (and Wine's services) with its own output, not a test's,
// and keeps the desktop up between test programs: Wine closes a desktop a
// few seconds after its last top-level window goes. Ended by wineserver -k.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int main() {
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"brimlook desktop keeper", WS_POPUP, 0, 0, 1, 1,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
