#pragma once

#include "Controls.h"

namespace platform {

// A label whose text breaks between words onto as many lines as its rectangle holds; what does not fit
// is cut at the bottom edge. Made for fixed-size labels (AutoSize off): AutoSize still measures one line.
class WrapLabel : public Label {
public:
    using Label::Label;

protected:
    void paint(HDC dc) override;
};

} // namespace platform
