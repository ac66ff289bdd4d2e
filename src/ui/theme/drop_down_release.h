#pragma once

#include <QObject>

class QWidget;

namespace corvel {

// Keeps a drop-down's list open when the press that opened it ends. Qt takes that release, once the press has lasted
// longer than a double click (a finger held a little, a busy till), as a tap outside the list and closes it with
// nothing chosen. The release of the opening press is let through only inside the list, where it picks the entry
// the finger slid to; anywhere else (the field, as the list opens clear of it) the list stays open for the tap that
// chooses.
class DropDownRelease : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows the widget when it is the list of a drop-down; nothing otherwise.
    void watch(QWidget* widget);
    void unwatch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isDropDownList(const QWidget* widget);
};

}  // namespace corvel
