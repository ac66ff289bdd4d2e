#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"

class QAbstractButton;
class QPushButton;
class QWidget;

namespace corvel {
class AppController;
class AppState;
class CorvelApp;
class Navigator;
class PaymentScreen;
class PosController;
class PosScreen;
class PosStartup;
class Route;
}  // namespace corvel

namespace corvel::sim {

// The cashier's hands and eyes on the till's window: which route is on top, keys sent to the window as a keyboard
// sends them, buttons clicked, the event loop run until the till has nothing under way, and the messages it shows
// meanwhile.
class TillHands {
protected:
    AppController& controller();
    PosController& pos();
    const AppState& state();
    CorvelApp* window();
    Navigator* nav();

    Route* top();
    QWidget* topContent();
    template <typename T>
    T* topAs() {
        return qobject_cast<T*>(topContent());
    }
    bool topIsDialog();
    PosScreen* saleScreen();
    // The sale screen has the keys: its route on top, nothing over it.
    bool onSale();
    QString screenName();

    void pump(int ms);
    bool waitUntil(const std::function<bool()>& done, int ms);
    // Something under way that the cashier waits for: work of the controllers or of the back office, a screen busy, a
    // call waiting for its answer, a receipt screen behind its journal. What the cashier acts in (a dialog, the
    // terminal waiting for the card, the receipt screen) is not.
    bool busy();
    // What keeps the till busy now, or none.
    const char* busyWith();
    // Runs the event loop until nothing is under way and the same route stays on top for a while, or maxMs; false
    // when the till was still at work at maxMs.
    bool settle(int maxMs = 15000);

    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& typed = {}, int stepMs = 400);
    void typeText(const QString& value, int stepMs = 400);
    bool click(QAbstractButton* button);
    // The visible, enabled buttons of a widget, in their order.
    static QList<QPushButton*> buttonsOf(QWidget* root);
    QPushButton* named(QWidget* root, const QString& name);
    // Types a number on a dialog's own keypad (only its keys type there), then OK.
    bool typeOnKeypad(QWidget* dialog, const QString& value);
    // An entry of the sale screen's main menu, chosen as the cashier chooses it.
    bool menu(const QString& id);
    // The card terminal asked often and closed at once, so that a payment takes a moment, not seconds.
    static void fastTerminal(PaymentScreen* payment);

    void note(const std::string& what) { m_notes.push_back(what); }
    // The messages shown since the operation began, then those waiting their turn on the bar: the cashier reads
    // them a moment later (an outcome told after a receipt's printing began waits behind the printer's message).
    std::vector<std::string> toldSoFar();

    std::unique_ptr<PosStartup> m_startup;
    Json m_notes = Json::array();
    // The messages shown since the operation began.
    std::vector<std::string> m_seen;
    QString m_lastToast;
    // What the last settle that ran out found still under way.
    std::string m_stillBusy;
    // The program ended itself (its window closed).
    bool m_ended = false;
    // The label of the last key clicked: a program that ended after "Quitter maintenant" was asked to.
    QString m_lastClicked;

private:
    bool officeWorks();
    bool receiptBehindJournal();
    void watchToasts();
    void checkEnded();

    int64_t m_keyTime = 7'000'000;
    bool m_shownOnce = false;
    bool m_toastShown = false;
};

}  // namespace corvel::sim
