#pragma once

#include "ui/theme/theme.h"

namespace corvel {

// Builds the whole theme of a set of inputs: scheme, shapes, touch sizes, the sale screen's look, fonts,
// palette and the generated style sheet. Pure: nothing is installed (ThemeApplier does that).
class ThemeBuilder {
public:
    static Theme build(const ThemeInputs& inputs);
    static UiStyle styleOf(const QString& style);
};

inline Theme buildTheme(const ThemeInputs& inputs) {
    return ThemeBuilder::build(inputs);
}

}  // namespace corvel
