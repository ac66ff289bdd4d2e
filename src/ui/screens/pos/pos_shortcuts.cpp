/*
 * Maps key presses to sale commands through lookups that keep no state, so the order in which a
 * caller tries them decides the result. That order matters where two lookups answer the same key:
 * Ctrl with the keypad's plus is zoomIn in fixed but increment in lineKey. The remaining methods
 * settle what goes with a command: its label, the focus afterwards, the next scale.
 */
#include "ui/screens/pos/pos_shortcuts.h"

#include <algorithm>
#include <cmath>

namespace corvel {

std::optional<PosCommand> PosShortcuts::fixed(const PosKeyEvent& e) {
    // This first switch does not look at ctrl, so Ctrl+F5 gives heldSales just as F5 does. F10 has
    // no case and ends as none.
    switch (e.key) {
        case Qt::Key_F1:
            return PosCommand::shortcutsHelp;
        case Qt::Key_F2:
            return PosCommand::chooseCustomer;
        case Qt::Key_F3:
            return PosCommand::focusSearch;
        case Qt::Key_F4:
            return PosCommand::hold;
        case Qt::Key_F5:
            return PosCommand::heldSales;
        case Qt::Key_F6:
            return PosCommand::editDiscount;
        case Qt::Key_F7:
            return PosCommand::editPrice;
        case Qt::Key_F8:
            return PosCommand::editQty;
        case Qt::Key_F9:
            return PosCommand::quickPayCash;
        case Qt::Key_F11:
            return PosCommand::quickPayCard;
        case Qt::Key_F12:
            return PosCommand::openPayment;
        case Qt::Key_Up:
            return PosCommand::previousLine;
        case Qt::Key_Down:
            return PosCommand::nextLine;
        default:
            break;
    }
    // The keys below are ordinary typing without Ctrl, so they must give none here.
    if (!e.ctrl) {
        return std::nullopt;
    }
    switch (e.key) {
        case Qt::Key_F:
            return PosCommand::focusSearch;
        // Ctrl and "+" without the keypad is how most layouts type the equals key with Shift.
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return PosCommand::zoomIn;
        case Qt::Key_Minus:
            return PosCommand::zoomOut;
        case Qt::Key_0:
        // On an AZERTY keyboard the 0 key gives "à" unless Shift is held.
        case Qt::Key_Agrave:
            return PosCommand::zoomReset;
        case Qt::Key_D:
            return PosCommand::openPrice;
        case Qt::Key_L:
            return PosCommand::loyalty;
        case Qt::Key_B:
            return PosCommand::saleOrder;
        case Qt::Key_R:
            return PosCommand::proforma;
        case Qt::Key_E:
            return PosCommand::labels;
        case Qt::Key_P:
            return PosCommand::reprint;
        case Qt::Key_Delete:
            return PosCommand::clearCart;
        default:
            return std::nullopt;
    }
}

std::optional<PosCommand> PosShortcuts::lineKey(const PosKeyEvent& e) {
    // Ctrl+Delete is left out because fixed gives it to clearCart: emptying the cart must not read
    // as removing one line.
    if (e.key == Qt::Key_Delete && !e.ctrl) {
        return PosCommand::removeLine;
    }
    // Slash, plus and minus on the main keyboard are text, so they stop here; Delete was tested
    // before because it counts from either place.
    if (!e.keypad) {
        return std::nullopt;
    }
    switch (e.key) {
        case Qt::Key_Slash:
            return PosCommand::toggleReturn;
        case Qt::Key_Plus:
            return PosCommand::increment;
        case Qt::Key_Minus:
            return PosCommand::decrement;
        default:
            return std::nullopt;
    }
}

bool PosShortcuts::isCreateProduct(const PosKeyEvent& e) {
    return e.ctrl && e.key == Qt::Key_N;
}

std::optional<QChar> PosShortcuts::keypadCharacter(const PosKeyEvent& e) {
    if (!e.keypad) {
        return std::nullopt;
    }
    if (e.key >= Qt::Key_0 && e.key <= Qt::Key_9) {
        // The digit keys are consecutive, so the offset from Key_0 carries over: Key_7 is 7 past
        // it and gives "7".
        return QChar(u'0' + (e.key - Qt::Key_0));
    }
    if (e.key == Qt::Key_Period || e.key == Qt::Key_Comma) {
        return QChar(u'.');
    }
    return std::nullopt;
}

bool PosShortcuts::refocuses(PosCommand command) {
    // A command added to the enum without a case here gives the focus back to the search field.
    switch (command) {
        case PosCommand::focusSearch:
        case PosCommand::hold:
        case PosCommand::zoomIn:
        case PosCommand::zoomOut:
        case PosCommand::zoomReset:
        case PosCommand::previousLine:
        case PosCommand::nextLine:
        case PosCommand::increment:
        case PosCommand::decrement:
            return false;
        default:
            return true;
    }
}

double PosShortcuts::zoomed(double scale, double step) {
    // From 1.6 a step of 0.1 gives 1.7, clamped back to 1.6. Rounding to one decimal keeps
    // floating-point remainders from piling up over repeated steps.
    const double next = step == 0 ? 1.0 : std::clamp(scale + step, 0.7, 1.6);
    return std::round(next * 10.0) / 10.0;
}

QString PosShortcuts::labelKey(PosCommand command) {
    switch (command) {
        case PosCommand::openPrice:
            return QStringLiteral("keys.open_price");
        case PosCommand::loyalty:
            return QStringLiteral("keys.loyalty");
        case PosCommand::saleOrder:
            return QStringLiteral("keys.sale_order");
        case PosCommand::proforma:
            return QStringLiteral("keys.proforma");
        case PosCommand::labels:
            return QStringLiteral("keys.labels");
        case PosCommand::createProduct:
            return QStringLiteral("keys.new_product");
        default:
            return QStringLiteral("keys.title");
    }
}

}  // namespace corvel
