#pragma once

#include "Handles.h"

#include <windows.h>

namespace platform {

// The DPI calls of today's Windows (Windows 10 and later), looked up at run time: the programs are built
// for an older API level and run there too, where each of these falls back to the system-wide value.

// The DPI of the primary monitor as this process sees it (96 on a screen at 100 %).
int systemDpi();
// The DPI of the monitor a window lies on, for a per-monitor aware window; systemDpi() otherwise.
int windowDpi(HWND window);
// The frame (caption, borders) around a client area, for a window of these styles at that DPI.
SIZE frameSizeForDpi(DWORD style, DWORD exStyle, int dpi);
// A system metric (SM_CXSMICON, ...) at that DPI.
int systemMetricForDpi(int index, int dpi);
// A copy of `region` scaled by dpi / 96 about the origin; the region itself when dpi is 96.
GdiObject scaledRegion(HRGN region, int dpi);

// WM_DPICHANGED, sent to a top-level window of a per-monitor aware thread when its DPI changes: the new
// DPI in both words of wParam, the suggested window rectangle (a RECT*) in lParam.
inline constexpr UINT kDpiChangedMessage = 0x02E0;

} // namespace platform
