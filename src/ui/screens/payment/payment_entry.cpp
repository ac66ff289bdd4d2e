/*
 * Keeps the payment lines, the selected line's uuid and the text typed for it, and applies the
 * cashier's actions to them. open() makes the starting lines; later input goes through setInput(),
 * which writes the parsed text into the selected line. Totals are not stored: the checker works
 * them out from the lines on each request. m_automatic marks the line that open() proposed for as
 * long as nobody has touched it, which lets another method replace it instead of splitting the
 * payment.
 */
#include "ui/screens/payment/payment_entry.h"

#include <algorithm>

#include "core/fmt.h"
#include "data/models/pos_bootstrap.h"

namespace corvel {

PaymentEntry::PaymentEntry(std::vector<PaymentMethodInfo> offered, Checker checker, DueReader dues)
    : m_offered(std::move(offered)), m_checker(std::move(checker)), m_dues(std::move(dues)) {}

std::vector<PaymentMethodInfo> PaymentEntry::offeredMethods(const PosBootstrap& bootstrap) {
    std::vector<PaymentMethodInfo> offered;
    for (const PaymentMethodInfo& method : bootstrap.paymentMethods()) {
        if (method.supported()) {
            offered.push_back(method);
        }
    }
    return offered;
}

// With kept lines the last one is selected first, so a preferred method that is missing or not
// offered still leaves a selection. With no kept lines and no offered method, the entry gets no
// line.
void PaymentEntry::open(const std::optional<PaymentMethodInfo>& preferred, const std::vector<PaymentLine>& kept) {
    if (!kept.empty()) {
        m_lines = kept;
        selectLast();
        m_typed.clear();
        if (preferred) {
            const auto offered = std::find_if(m_offered.begin(), m_offered.end(),
                                              [&](const PaymentMethodInfo& m) { return m.id() == preferred->id(); });
            if (offered != m_offered.end()) {
                addMethod(*offered);
            }
        }
        return;
    }
    const PaymentMethodInfo* first = nullptr;
    if (preferred) {
        for (const PaymentMethodInfo& method : m_offered) {
            if (method.id() == preferred->id()) {
                first = &method;
                break;
            }
        }
    }
    if (!first) {
        const auto cash = std::find_if(m_offered.begin(), m_offered.end(), [](const auto& m) { return m.isCash(); });
        first = cash != m_offered.end() ? &*cash : (m_offered.empty() ? nullptr : &m_offered.front());
    }
    if (!first) {
        return;
    }
    addMethod(*first);
    // Set after addMethod(), which clears the mark on every call.
    m_automatic = m_lines.front().uuid;
}

void PaymentEntry::addMethod(const PaymentMethodInfo& method) {
    // Only a lone, untouched line of another method is replaced. For example, an automatic cash
    // line disappears when a card is chosen, but once an amount has been typed on it the card
    // becomes a second line.
    if (m_lines.size() == 1 && m_automatic == m_lines.front().uuid && removable(m_lines.front()) &&
        m_lines.front().method.id() != method.id()) {
        m_lines.clear();
        m_selected.reset();
    }
    m_automatic.reset();
    for (const PaymentLine& line : m_lines) {
        if (line.method.id() == method.id()) {
            m_selected = line.uuid;
            m_typed.clear();
            return;
        }
    }
    double amount = 0;
    if (!m_lines.empty()) {
        // The rest as the rules will judge the lines with this one among them: a first cash line makes the cash
        // due (after cash rounding) the one to reach, so its rest is what closes the sale, not the other rest.
        std::vector<PaymentLine> with = m_lines;
        with.emplace_back(method, 0.0);
        amount = m_checker(with).remaining;
    } else {
        // With no line yet there is nothing to check, so the method's own due is taken: cash and
        // the other methods can differ through rounding.
        const Dues dues = m_dues();
        amount = method.isCash() ? dues.cash : dues.other;
    }
    // Lines already covering the due leave nothing to pay, so the new one starts at 0 and never
    // below.
    m_lines.emplace_back(method, amount > 0 ? amount : 0.0);
    m_selected = m_lines.back().uuid;
    m_typed.clear();
}

bool PaymentEntry::addMethodAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_offered.size())) {
        return false;
    }
    addMethod(m_offered[static_cast<size_t>(index)]);
    return true;
}

// The pointer goes into m_lines and is lost as soon as a line is added or removed.
PaymentLine* PaymentEntry::find(const QString& uuid) {
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.uuid == uuid; });
    return it == m_lines.end() ? nullptr : &*it;
}

const PaymentLine* PaymentEntry::selectedLine() const {
    if (!m_selected) {
        return nullptr;
    }
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.uuid == *m_selected; });
    return it == m_lines.end() ? nullptr : &*it;
}

bool PaymentEntry::hasApprovedCard() const {
    return std::any_of(m_lines.begin(), m_lines.end(), [](const auto& l) { return l.approved; });
}

std::optional<QString> PaymentEntry::terminalStateKey(const PaymentLine& line, bool asking) {
    if (!line.method.isTerminal()) {
        return std::nullopt;
    }
    // The order matters: an approval wins over the sent flag, and a sent line is shown as waiting
    // or unknown whatever its last end was. terminalEnd is read only when neither applies.
    if (line.approved) {
        return QStringLiteral("terminal.approved");
    }
    if (line.terminalSent) {
        return asking ? QStringLiteral("terminal.line_sent") : QStringLiteral("terminal.line_unknown");
    }
    switch (line.terminalEnd) {
        case PaymentLine::TerminalEnd::refused:
            return QStringLiteral("terminal.line_refused");
        case PaymentLine::TerminalEnd::cancelled:
            return QStringLiteral("terminal.line_cancelled");
        case PaymentLine::TerminalEnd::none:
            break;
    }
    return QStringLiteral("terminal.on_validate");
}

void PaymentEntry::select(const QString& uuid) {
    // An unknown uuid leaves both the selection and the typed text as they were.
    if (find(uuid)) {
        m_selected = uuid;
        m_typed.clear();
    }
}

void PaymentEntry::selectLast() {
    if (m_lines.empty()) {
        m_selected.reset();
    } else {
        m_selected = m_lines.back().uuid;
    }
}

void PaymentEntry::remove(const QString& uuid) {
    // Taken by value: the caller may pass a line's own uuid, which the erase destroys.
    const QString key = uuid;
    const PaymentLine* line = find(key);
    if (!line || !removable(*line)) {
        return;
    }
    std::erase_if(m_lines, [&](const auto& l) { return l.uuid == key; });
    if (m_automatic == key) {
        m_automatic.reset();
    }
    if (m_selected == key) {
        selectLast();
    }
}

void PaymentEntry::removeSelected() {
    const PaymentLine* line = selectedLine();
    if (!line || !removable(*line)) {
        return;
    }
    // The uuid is copied because the line dies inside remove(); the pointer must not be used after
    // this call.
    remove(QString(line->uuid));
    selectLast();
    // remove() leaves the typed text alone; kept here, it would be continued on the newly selected
    // line by the next digit.
    m_typed.clear();
}

double PaymentEntry::readAmount(const QString& text) {
    QString plain = text;
    if (plain.endsWith(QLatin1Char('.'))) {
        plain.chop(1);
    }
    if (plain.isEmpty()) {
        return 0;
    }
    for (const QChar c : plain) {
        if (!c.isDigit() && c != QLatin1Char('.')) {
            return 0;
        }
    }
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

void PaymentEntry::setInput(const QString& text) {
    const PaymentLine* selected = selectedLine();
    if (selected && !removable(*selected)) {
        return;
    }
    // Typing makes the proposed line the cashier's own, so choosing another method now adds a
    // line.
    m_automatic.reset();
    m_typed = text;
    if (selected) {
        find(selected->uuid)->amount = readAmount(text);
    }
}

// With 12 on the selected line and 8 remaining, the line becomes 20. The amount passes through
// setInput() as text, so a line held by the terminal stays unchanged and digits typed afterwards
// continue that text.
void PaymentEntry::exact() {
    const PaymentLine* selected = selectedLine();
    if (!selected) {
        return;
    }
    setInput(Fmt::qty(selected->amount + check().remaining, QStringLiteral("en")));
}

void PaymentEntry::quickCash(double amount) {
    setInput(Fmt::qty(amount, QStringLiteral("en")));
}

bool PaymentEntry::typeChar(QChar c) {
    QString text = m_typed;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        // After three decimals a digit is swallowed but still reported as handled: "1.234" stays
        // as it is when 5 is typed.
        if (point >= 0 && text.size() - point - 1 >= 3) {
            return true;
        }
        // A lone zero is replaced, so "0" then "5" gives "5" and not "05".
        if (text == QLatin1String("0")) {
            text = c;
        } else {
            text += c;
        }
        setInput(text);
        return true;
    }
    if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
        // A comma is stored as a point, so either one is refused once the text holds a point.
        if (text.contains(QLatin1Char('.'))) {
            return false;
        }
        text = text.isEmpty() ? QStringLiteral("0.") : text + QLatin1Char('.');
        setInput(text);
        return true;
    }
    return false;
}

void PaymentEntry::backspace() {
    // An amount filled in by addMethod() is not typed text, so backspace leaves it alone.
    if (m_typed.isEmpty()) {
        return;
    }
    setInput(m_typed.left(m_typed.size() - 1));
}

// Replaces the whole line without asking removable(), since the terminal's outcome has to reach a
// line it holds. A uuid no longer in the list is ignored.
void PaymentEntry::update(const PaymentLine& line) {
    if (PaymentLine* own = find(line.uuid)) {
        *own = line;
    }
}

}  // namespace corvel
