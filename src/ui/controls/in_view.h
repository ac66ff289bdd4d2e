#pragma once

#include <QObject>

class QWidget;

namespace corvel {

// What the cashier must see now in a part that scrolls: an error that answers what they did (set below the fold
// of a form's body at a large zoom, it made "Save" seem to do nothing), the field it names, the field a dialog
// opens on. Each scroll area holding the widget is scrolled so that it shows whole.
class InView : public QObject {
    Q_OBJECT
public:
    // Now, innermost area first: an outer area then scrolls the inner one's viewport, holding the widget, into view.
    static void reveal(QWidget* widget);
    // Once the layouts the last change asked for have run (a text shown, a banner grown, a form made taller); then,
    // when given, focus takes the keyboard focus. The widget wins over the field where both do not fit.
    static void revealSoon(QWidget* widget, QWidget* focus = nullptr);
    // Marks widget as an error the cashier must read: each time it shows it is scrolled whole into view, and the
    // window's checks report it while it is not. Whoever changes its text while it shows asks revealSoon again.
    static void markError(QWidget* widget);
    static bool isError(const QWidget* widget);
    static constexpr const char* errorProperty = "errorInView";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit InView(QWidget* error);
};

}  // namespace corvel
