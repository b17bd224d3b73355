/*
 * Answers DPI questions through user32 functions found by name at run time, with older system-wide
 * calls as the fallback. Each lookup is kept in a function-local static, so it runs once per
 * process, and a null result selects the fallback on every later call.
 */
#include "Dpi.h"

#include <vector>

namespace platform {

namespace {

template <typename Function> Function user32Function(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

} // namespace

int systemDpi()
{
    using Call = UINT(WINAPI*)();
    static const auto forSystem = user32Function<Call>("GetDpiForSystem");
    if (forSystem)
        return static_cast<int>(forSystem());
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int windowDpi(HWND window)
{
    using Call = UINT(WINAPI*)(HWND);
    static const auto forWindow = user32Function<Call>("GetDpiForWindow");
    if (forWindow && window) {
        // GetDpiForWindow gives 0 for an invalid handle, which then gets the system DPI.
        const UINT dpi = forWindow(window);
        if (dpi > 0)
            return static_cast<int>(dpi);
    }
    return systemDpi();
}

SIZE frameSizeForDpi(DWORD style, DWORD exStyle, int dpi)
{
    using Call = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = user32Function<Call>("AdjustWindowRectExForDpi");
    // Starting from an empty client area, the adjusted rectangle is the frame alone: edges of -8
    // and 8 give a width of 16. FALSE means that no menu bar is counted.
    RECT rect{0, 0, 0, 0};
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

int systemMetricForDpi(int index, int dpi)
{
    using Call = int(WINAPI*)(int, UINT);
    static const auto metricForDpi = user32Function<Call>("GetSystemMetricsForDpi");
    if (metricForDpi)
        return metricForDpi(index, static_cast<UINT>(dpi));
    return GetSystemMetrics(index);
}

GdiObject scaledRegion(HRGN region, int dpi)
{
    // With no buffer the call returns the bytes needed, or 0 on failure, which yields an empty
    // GdiObject.
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size == 0)
        return GdiObject();
    std::vector<char> data(size);
    auto* regionData = reinterpret_cast<RGNDATA*>(data.data());
    if (GetRegionData(region, size, regionData) != size)
        return GdiObject();
    // At 144 DPI the scale is 1.5, so a span from 10 to 20 becomes 15 to 30.
    const FLOAT scale = static_cast<FLOAT>(dpi) / 96.0f;
    const XFORM transform{scale, 0.0f, 0.0f, scale, 0.0f, 0.0f};
    return GdiObject(ExtCreateRegion(dpi == 96 ? nullptr : &transform, size, regionData));
}

} // namespace platform
