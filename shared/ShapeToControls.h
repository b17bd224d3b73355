#pragma once

namespace platform {
class Form;
}

// Cuts the form's visible area down to its frame (the window less its client area) and the rectangles of
// its visible controls, and sets that as the window's shape with redraw. A form without border and
// without visible controls thus shows nothing and takes no mouse click. The frame width b is half the
// difference of outer and client width, the caption height H - CH - b.
void ShapeToControls(platform::Form& form);
