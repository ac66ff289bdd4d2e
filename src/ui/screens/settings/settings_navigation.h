#pragma once

namespace corvel {

class Navigator;

// Closes every route above the first one (the settings screen and whatever was pushed over the sale or session
// screen), top first, each with its cancel result. Pages leaving the settings for another phase do this first.
void closePagesAboveFirst(Navigator* nav);

}  // namespace corvel
