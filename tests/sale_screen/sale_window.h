#pragma once

// The sale screen in a window of its own with its navigator, and key presses as the platform hands them to the
// window, each far from the last (never a scanner burst).

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "state/app_context.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/pos/pos_screen.h"

namespace corvel::test {

class SaleWindow {
public:
    // Shows the window; true once the search field holds the focus.
    bool open(AppContext& context) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        screen = new PosScreen(context);
        nav->show(new Route(Route::Kind::Page, screen));
        window->resize(1366, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            return false;
        }
        window->activateWindow();
        return QTest::qWaitFor([this] { return screen->searchField()->hasFocus(); });
    }

    void key(int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        nowMs += 1000;
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        press.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        release.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &release);
        QApplication::processEvents();
    }

    // The visible widget of that name and type over the navigator, or null.
    template <typename T = QWidget>
    T* shown(const QString& name) const {
        for (T* widget : nav->findChildren<T*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    PosScreen* screen = nullptr;
    int64_t nowMs = 7'000'000;
};

}  // namespace corvel::test
