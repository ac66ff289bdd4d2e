/*
 * Runs the real till program as a user would, through clicks and keys on a virtual display,
 * against a fake server and a private CUPS. SetUp brings the display, the print queues, the server
 * and the driver up in that order. A test then has to connect and open a session before it can
 * change settings or take a payment, since each step starts from the screen the previous one left.
 * Steps wait for a widget or a state of the program, not for a fixed delay. What the till printed
 * or showed comes back as plain text, and numbered copies of it are kept beside the screenshots.
 */
#include "till_day.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include "support/escpos_raster_reader.h"
#include "support/text_recognition.h"

namespace corvel::test {

using nlohmann::json;

// Keeps digits, separators and the minus sign wherever they stand, so spaces between thousands go
// too: "1 250,00 DH" gives "1250,00". Text without any of these gives an empty string.
QString amountOf(const QString& shown) {
    QString digits;
    for (const QChar c : shown) {
        if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            digits += c;
        }
    }
    return digits;
}

double amountValue(const QString& shown) {
    return amountOf(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// m_texts is built from the member, as the parameter has been moved from by then. This relies on
// m_language being declared before m_texts in the class.
TillDay::TillDay(QString language, QString shotsFolder)
    : m_language(std::move(language)), m_shotsFolder(std::move(shotsFolder)), m_texts(m_language) {}

void TillDay::SetUp() {
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs.
    // That is why TearDown checks m_till, which is created last.
    ASSERT_TRUE(m_display.started()) << m_display.error().toStdString();
    ASSERT_TRUE(m_cups.started()) << m_cups.error().toStdString();
    ASSERT_TRUE(m_cups.addQueue(PrivateCups::rawQueue));
    ASSERT_TRUE(m_cups.addQueue(PrivateCups::pdfQueue));
    FakeOdooOptions options;
    options.size = 300;
    options.extraArgs = {QStringLiteral("--no-session"), QStringLiteral("--every-config")};
    m_odoo = std::make_unique<FakeOdoo>(options);
    m_odoo->start();
    const QString shots = QStringLiteral(CORVEL_BINARY_DIR) + QStringLiteral("/e2e-screenshots/") + m_shotsFolder;
    // Captures of an earlier run are dropped, so two fixtures must not share a folder name: the
    // later one would erase the pictures of the first.
    QDir(shots).removeRecursively();
    m_till = std::make_unique<TillDriver>(m_display, m_work.path(), shots);
}

void TillDay::TearDown() {
    if (m_till) {
        m_till->stop();
    }
}

// Starts from the environment of the test process and overrides four variables. The support folder
// lies in this fixture's temporary directory, so a program started twice within one test finds its
// saved state again, while another test starts with none. CUPS_SERVER points the CUPS client
// library at the private server instead of the machine's own.
QProcessEnvironment TillDay::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVEL_SUPPORT_DIR"), m_work.path() + QStringLiteral("/support"));
    env.insert(QStringLiteral("CORVEL_ALLOWED_DOMAIN"), QStringLiteral("localhost"));
    env.insert(QStringLiteral("CORVEL_CA_FILE"), FakeOdoo::caFile());
    env.insert(QStringLiteral("CUPS_SERVER"), m_cups.server());
    return env;
}

QByteArray TillDay::takePrinted(const QString& queue, int timeoutMs) {
    return m_cups.takeOutput(queue, timeoutMs);
}

json TillDay::serverOrders() {
    const FakeJson reply = m_odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 50}});
    if (!reply.contains("result") || !reply["result"].is_array()) {
        // An exception rather than a recorded failure, as an empty list would look like a server
        // without orders.
        throw std::runtime_error("list_orders answered " + reply.dump());
    }
    return json::parse(reply["result"].dump());
}

void TillDay::openSettings(const QString& tabKey) {
    m_till->click(Find::named(QStringLiteral("mainMenu")));
    m_till->clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("settings.title")));
    const Find tabs = Find::named(QStringLiteral("settingsTabs"));
    const QString label = t(tabKey);
    m_till->clickItem(tabs, label);
    // The page of the tab, not the one the settings opened on, is where the next step looks.
    m_till->waitUntil(
        [&] {
            // While the tabs cannot be found the loop runs over an empty array and the wait polls
            // again. The label is searched within the tab's text, so extra characters around it do
            // no harm.
            for (const json& tab : m_till->find(tabs).value_or(json::object()).value("tabs", json::array())) {
                if (tab.value("current", false) && QString::fromStdString(tab.value("text", "")).contains(label)) {
                    return true;
                }
            }
            return false;
        },
        10000, QStringLiteral("the settings tab ") + label);
}

void TillDay::closeSettings() {
    m_till->click(Find::named(QStringLiteral("back")));
    m_till->waitClickable(Find::named(QStringLiteral("posSearch")));
}

void TillDay::connectAndOpen(bool remember) {
    TillDriver& till = *m_till;
    till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 30000);
    // Must come before the first use of t(), whose texts follow the language of the fixture. Any
    // code other than "fr" and "ar" picks the English entry.
    if (language() != QLatin1String("fr")) {
        till.click(Find::ofClass(QStringLiteral("LanguageMenu")));
        till.clickItem(Find::ofClass(QStringLiteral("QMenu")),
                       language() == QLatin1String("ar") ? QStringLiteral("العربية") : QStringLiteral("English"));
        // The title: the connect button sits below the fold of the taller Arabic form.
        till.waitFor(Find::showing(t(QStringLiteral("conn.title"))));
    }
    till.shot(QStringLiteral("connection"));
    till.click(Find::named(QStringLiteral("serverAddress")));
    till.type(QStringLiteral("localhost"));
    till.click(Find::named(QStringLiteral("database")));
    till.type(QString::fromLatin1(FakeOdoo::db));
    till.click(Find::named(QStringLiteral("login")));
    till.type(QString::fromLatin1(FakeOdoo::login));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withText(t(QStringLiteral("conn.method_password"))));
    till.click(Find::named(QStringLiteral("secret")));
    till.type(QString::fromLatin1(FakeOdoo::password));
    if (remember) {
        const Find box = Find::ofClass(QStringLiteral("QCheckBox")).withText(t(QStringLiteral("conn.remember")));
        till.scrollTo(box, Find::ofClass(QStringLiteral("QScrollArea")));
        // On its square, as a cashier ticks it: the row reaches past the text, where a click ticks nothing.
        nlohmann::json square = till.waitClickable(box)["visible_rect"];
        // The rectangle is x, y, width, height. Setting the width to the height keeps a square at
        // the left end: [40, 300, 400, 24] becomes [40, 300, 24, 24].
        square[2] = square[3];
        if (language() == QLatin1String("ar")) {
            // In the right-to-left layout the box is at the right end, so x moves by width minus
            // height: 40 + 400 - 24 = 416. The width is read from the widget again because
            // square[2] was overwritten above.
            square[0] = square[0].get<int>() + till.find(box)->at("visible_rect")[2].get<int>() - square[3].get<int>();
        }
        till.clickRect(square);
        till.waitUntil([&] { return till.find(box)->value("checked", false); }, 10000,
                       QStringLiteral("remember ticked"));
        // Enter sends the form from its fields.
        till.click(Find::named(QStringLiteral("secret")));
    }
    till.shot(QStringLiteral("connection-filled"));
    till.key(QStringLiteral("Return"));

    till.waitFor(Find::ofClass(QStringLiteral("ConfigSelectScreen")), 30000);
    till.shot(QStringLiteral("choose-point-of-sale"));
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Caisse principale")));

    till.waitFor(Find::ofClass(QStringLiteral("CashierScreen")), 60000);
    till.shot(QStringLiteral("cashiers"));
    signInCashier();

    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 30000);
    till.click(Find::ofClass(QStringLiteral("QLineEdit")));
    till.type(QStringLiteral("500"));
    till.shot(QStringLiteral("session-opening"));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withTextPart(t(QStringLiteral("session.open"))));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::ofClass(QStringLiteral("PosScreen")), 30000);
    till.waitFor(Find::named(QStringLiteral("posSearch")));
    till.shot(QStringLiteral("sale-screen"));
}

// Types the password alone: the address, database and login must already be filled in from the
// saved connection.
void TillDay::logInAgain() {
    TillDriver& till = *m_till;
    till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 60000);
    till.click(Find::named(QStringLiteral("secret")));
    till.type(QString::fromLatin1(FakeOdoo::password));
    till.key(QStringLiteral("Return"));
    till.waitUntil(
        [&] {
            // The saved point of sale may be opened without the tap: the list shows only while it is read, and
            // the card is tapped only while it takes a tap.
            const std::optional<nlohmann::json> card =
                till.find(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Caisse principale")));
            if (card && card->value("clickable", false)) {
                // Clicks the rectangle just read, without a second search for a card that may be
                // gone by then. The tap can repeat on later polls until the cashiers show.
                till.clickRect((*card)["visible_rect"]);
            }
            return till.find(Find::ofClass(QStringLiteral("CashierScreen"))).has_value();
        },
        60000, QStringLiteral("the cashiers"));
    signInCashier();
}

// Returns right after OK without waiting for a screen, because what follows differs:
// connectAndOpen expects the session opening, logInAgain leaves it to the test.
void TillDay::signInCashier() {
    TillDriver& till = *m_till;
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Yasmine Benali")));
    till.waitFor(Find::named(QStringLiteral("pinDialog")));
    for (const char digit : {'1', '2', '3', '4'}) {
        till.click(Find::named(QStringLiteral("key_") + QLatin1Char(digit)));
    }
    till.click(Find::named(QStringLiteral("okButton")));
}

// Stops once the line is there; validating the payment is left to the test.
void TillDay::payByCardAtTerminal() {
    TillDriver& till = *m_till;
    till.key(QStringLiteral("F12"));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    till.key(QStringLiteral("F3"));
    till.waitUntil([&] { return till.findAll(Find::named(QStringLiteral("paymentLine"))).size() == 1; }, 10000,
                   QStringLiteral("the card line alone"));
}

// Starts from the sale screen and returns to it, so it can be called right after connectAndOpen.
void TillDay::configureTill(int lockMinutes) {
    TillDriver& till = *m_till;
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("settings.title")));
    const Find tabs = Find::named(QStringLiteral("settingsTabs"));
    const Find popup = Find::ofClass(QStringLiteral("QComboBoxListView"));

    // The scanner's keys come through xdotool from a machine that may be busy: the longest gap a burst may have.
    till.clickItem(tabs, t(QStringLiteral("settings.tab_pos")));
    till.scrollTo(Find::named(QStringLiteral("scannerDelay")), Find::named(QStringLiteral("settingsPages")));
    till.click(Find::named(QStringLiteral("scannerDelay")));
    till.key(QStringLiteral("End"));
    till.waitFor(Find::showing(QStringLiteral("150 ms")));

    // The page lists the printers in the background: each queue is chosen once its list offers it.
    till.clickItem(tabs, t(QStringLiteral("settings.tab_printing")));
    till.choose(Find::named(QStringLiteral("printer_thermal")), QString::fromLatin1(PrivateCups::rawQueue));
    till.scrollTo(Find::named(QStringLiteral("printer_a4")), Find::named(QStringLiteral("settingsPages")));
    till.choose(Find::named(QStringLiteral("printer_a4")), QString::fromLatin1(PrivateCups::pdfQueue));
    till.shot(QStringLiteral("settings-printing"));

    till.clickItem(tabs, t(QStringLiteral("settings.tab_security")));
    till.click(Find::named(QStringLiteral("sessionTimeout")));
    // The entry is found by its translated text, so lockMinutes has to be one of the durations the
    // list offers.
    till.clickItem(popup, t(QStringLiteral("settings.minutes"), {{QStringLiteral("n"), lockMinutes}}));
    // An open popup takes the mouse clicks, so the next tab is clicked only after it has closed.
    till.waitGone(popup);

    till.clickItem(tabs, t(QStringLiteral("settings.tab_screens")));
    till.click(Find::named(QStringLiteral("customerDisplay")));
    till.waitUntil([&] { return !till.windows(QStringLiteral("display")).value("windows", json::array()).empty(); },
                   30000, QStringLiteral("the customer display"));
    till.shot(QStringLiteral("settings-screens"));
    till.click(Find::named(QStringLiteral("back")));
    till.waitClickable(Find::named(QStringLiteral("posSearch")));
}

// The receipt is printed as a picture, so its text has to be recognised from the decoded image. A
// job that cannot be decoded records a failure and gives an empty string, and the test goes on.
QString TillDay::readReceipt(const QByteArray& job) {
    const EscPosRasterReader::Print print = EscPosRasterReader::read(job);
    if (!print.error.isEmpty()) {
        ADD_FAILURE() << "the receipt is not an ESC/POS raster job: " << print.error.toStdString();
        return {};
    }
    // One counter serves receipts, PDFs and customer screens, so the numbers follow the order of
    // reading: printed-1.png, printed-2.pdf, customer-3.png.
    print.image.save(m_till->shotsDir() + QStringLiteral("/printed-%1.png").arg(++m_printed));
    const TextRecognition::Reading reading = TextRecognition::read(print.image, language());
    EXPECT_TRUE(reading.ok()) << reading.error.toStdString();
    return reading.text;
}

QString TillDay::pdfText(const QByteArray& pdf) {
    // Also catches an empty job, which the message then shows as 0 bytes.
    if (!pdf.startsWith("%PDF")) {
        ADD_FAILURE() << "the PDF queue received no PDF (" << pdf.size() << " bytes)";
        return {};
    }
    const QString path = m_till->shotsDir() + QStringLiteral("/printed-%1.pdf").arg(++m_printed);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot keep " << path.toStdString();
        return {};
    }
    // Closing flushes the file, which pdftotext opens by its path.
    file.close();
    QProcess pdftotext;
    // -layout keeps the columns side by side, so a label and its amount stay on one line; the
    // final "-" sends the text to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString();
        return {};
    }
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Captures the virtual display itself, not a widget through the driver, so the customer display
// must have been switched on, as configureTill does.
QString TillDay::readCustomerScreen() {
    const QString path = m_till->shotsDir() + QStringLiteral("/customer-%1.png").arg(++m_printed);
    m_display.capture(path, 1);
    const TextRecognition::Reading reading = TextRecognition::read(QImage(path), language());
    EXPECT_TRUE(reading.ok()) << reading.error.toStdString();
    return reading.text;
}

}  // namespace corvel::test
