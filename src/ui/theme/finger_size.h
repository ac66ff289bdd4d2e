#pragma once

namespace corvel {

class Theme;

// The side of something a finger presses: the design size at the interface scale, and in touch mode never under a
// fingertip, so that no zoom (the smallest ones included) makes a key too small to hit and zooming in never makes
// one smaller.
class FingerSize {
public:
    static constexpr int kFingertip = 44;
    static int px(const Theme& theme, double designPixels);
};

}  // namespace corvel
