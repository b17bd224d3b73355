/*
 * Builds the shape by subtracting the client area from the window's rectangle, then adding visible
 * controls back.
 */
#include "ShapeToControls.h"

#include "platform/Form.h"
#include "platform/Handles.h"

void ShapeToControls(platform::Form& form)
{
    const int width = form.Width();
    const int height = form.Height();
    const int clientWidth = form.ClientWidth();
    const int clientHeight = form.ClientHeight();
    // A 208 x 234 window with a 200 x 200 client area gives b = 4 and t = 30; the bottom frame is
    // taken to be as thick as the sides.
    const int b = (width - clientWidth) / 2;
    const int t = height - clientHeight - b;

    platform::GdiObject shape(CreateRectRgn(0, 0, width, height));
    {
        platform::GdiObject client(CreateRectRgn(b, t, b + clientWidth, t + clientHeight));
        CombineRgn(static_cast<HRGN>(shape.get()), static_cast<HRGN>(shape.get()),
                   static_cast<HRGN>(client.get()), RGN_DIFF);
    }
    for (int i = 0; i < form.ControlCount(); ++i) {
        const platform::Control& control = form.ControlAt(i);
        if (!control.Visible())
            continue;
        // Controls are placed from the client area's corner, the region from the window's.
        const int left = b + control.Left();
        const int top = t + control.Top();
        platform::GdiObject part(CreateRectRgn(left, top, left + control.Width(), top + control.Height()));
        CombineRgn(static_cast<HRGN>(shape.get()), static_cast<HRGN>(shape.get()),
                   static_cast<HRGN>(part.get()), RGN_OR);
    }
    form.SetWindowShape(std::move(shape));
}
