#pragma once

class QLayout;

namespace corvel {

class Layouts {
public:
    // Empties a layout that is rebuilt from its data: the widgets are hidden at once and deleted later, since the
    // one whose button was tapped may still be handling its click.
    static void clearLater(QLayout* layout);
};

}  // namespace corvel
