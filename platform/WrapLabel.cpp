/*
 * Paints a label's caption with word breaks inside its pixel bounds, over a filled background
 * unless the label is transparent.
 */
#include "WrapLabel.h"

namespace platform {

void WrapLabel::paint(HDC dc)
{
    RECT rect = pixelBounds();
    if (!Transparent())
        FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    UINT alignment = DT_LEFT;
    if (Alignment() == TextAlignment::taCenter)
        alignment = DT_CENTER;
    else if (Alignment() == TextAlignment::taRightJustify)
        alignment = DT_RIGHT;
    SelectObject(dc, fontHandle());
    // Otherwise DrawTextA would fill the cells behind the letters with the background colour of
    // the device context.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Font().Color);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    DrawTextA(dc, Caption().c_str(), static_cast<int>(Caption().size()), &rect,
              DT_EXPANDTABS | DT_WORDBREAK | alignment);
}

} // namespace platform
