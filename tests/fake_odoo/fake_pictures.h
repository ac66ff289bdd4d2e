#pragma once

#include <string>

namespace corvel::fake {

// Simple drawn pictures for the demonstration shop (a bottle, a jar, a box or a bag in one of four colours, and the
// shop's emblem), as base64 PNG the way the server sends images. Drawn here, never downloaded.
class FakePictures {
public:
    // 16 variants: the colour is variant % 4, the shape variant / 4 % 4.
    static std::string product(int variant, int size);
    static std::string logo(int size);
};

}  // namespace corvel::fake
