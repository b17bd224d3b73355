#include "Font.h"

#include <cstring>

namespace platform {

namespace {

// The scalable face that stands in for a raster face at a size the raster face does not carry. (Wine
// maps it to Liberation Sans, which it draws bold as well; its Tahoma has no bold.)
constexpr const char* kScalableSubstitute = "Arial";

struct NativeSizeSearch {
    LONG cellHeight;
    bool found;
};

int CALLBACK findNativeSize(const LOGFONTA*, const TEXTMETRICA* metrics, DWORD type, LPARAM param)
{
    auto* search = reinterpret_cast<NativeSizeSearch*>(param);
    if (!(type & RASTER_FONTTYPE) || metrics->tmHeight == search->cellHeight) {
        search->found = true;
        return 0;
    }
    return 1;
}

// Whether the selected font is drawn at a size its face carries. A raster face at another size is
// scaled: blocky on Windows, and under Wine its glyphs keep their unscaled size while their advances
// grow, which spreads the text out.
bool drawnAtNativeSize(HDC dc)
{
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    if (metrics.tmPitchAndFamily & TMPF_VECTOR)
        return true;
    LOGFONTA query{};
    query.lfCharSet = metrics.tmCharSet;
    GetTextFaceA(dc, LF_FACESIZE, query.lfFaceName);
    NativeSizeSearch search{metrics.tmHeight, false};
    EnumFontFamiliesExA(dc, &query, &findNativeSize, reinterpret_cast<LPARAM>(&search), 0);
    return search.found;
}

GdiObject createFontOf(const Font& font, const char* face)
{
    LOGFONTA lf{};
    lf.lfHeight = -font.Height;
    lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return GdiObject(CreateFontIndirectA(&lf));
}

} // namespace

GdiObject createFont(const Font& font)
{
    GdiObject result = createFontOf(font, font.Name.c_str());
    WindowDC screen(nullptr);
    bool native = true;
    {
        SelectObjectScope select(screen.get(), result.get());
        native = drawnAtNativeSize(screen.get());
    }
    if (!native)
        result = createFontOf(font, kScalableSubstitute);
    return result;
}

SIZE measureText(const Font& font, const std::string& text, UINT flags)
{
    GdiObject gdiFont = createFont(font);
    WindowDC screen(nullptr);
    SelectObjectScope select(screen.get(), gdiFont.get());
    RECT rect{0, 0, 0, 0};
    DrawTextA(screen.get(), text.c_str(), static_cast<int>(text.size()), &rect, flags | DT_CALCRECT);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace platform
