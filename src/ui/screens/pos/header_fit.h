#pragma once

#include <vector>

namespace corvel {

// Which of the header's chips show only their icon (their text then in a tooltip) so that the header keeps one
// line at any zoom: the chips give way one by one in the order they are given, each only when the line is still
// too long, and the others keep their whole text.
class HeaderFit {
public:
    struct Chip {
        int full = 0;
        int compact = 0;
    };

    static std::vector<bool> compact(int room, int others, const std::vector<Chip>& chips);
};

}  // namespace corvel
