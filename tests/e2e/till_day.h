#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "private_cups.h"
#include "till_driver.h"
#include "virtual_display.h"

namespace corvel::test {

// Codes of the demonstration data set: EAN-13 product codes, a weight code (product 7 "Sardines bio 7", 1.250 kg)
// and the loyalty card of the customer 1003, who holds 311 points.
inline constexpr const char* kWashingPowder = "6110000000093";  // "Lessive au citron 9"
inline constexpr const char* kPasta = "6110000000062";          // "Pâtes premium 6": an ecotax of 0,50 and VAT on top
inline constexpr const char* kSardinesByWeight = "2100007012506";
inline constexpr const char* kLoyalCustomer = "0420000001003";
inline constexpr const char* kBiscuits = "6110000000109";  // "Biscuits léger 10"
inline constexpr const char* kCandle = "6110000000116";    // "Bougie nature 11"
// "Chocolat doux 5": the VAT included in its price, an eco-tax of 0,50 added to the price and to the VAT's base.
inline constexpr const char* kChocolate = "6110000000055";

// The amount as the till shows it ("277,50 DH"), without its currency, for comparisons with what OCR reads.
QString amountOf(const QString& shown);
// The same amount as a number ("277,50" gives 277.5).
double amountValue(const QString& shown);

// A day at the till: the virtual display, a private CUPS with a raw receipt queue and a PDF queue, the fake Odoo
// server with every configuration and no open session, and the driver of the real program, whose captures land in
// e2e-screenshots/<folder> of the build tree. The day starts with the connection, the cashier's PIN and the session.
class TillDay : public ::testing::Test {
protected:
    TillDay(QString language, QString shotsFolder);

    void SetUp() override;
    void TearDown() override;

    const QString& language() const { return m_language; }
    QString t(const QString& key, const TextParams& params = {}) const { return m_texts.t(key, params); }
    QProcessEnvironment environment() const;

    // The next document of a queue, removed so that the one after it can be told apart.
    QByteArray takePrinted(const QString& queue, int timeoutMs = 30000);
    nlohmann::json serverOrders();

    // remember: the password kept on the workstation ("conn.remember" ticked).
    void connectAndOpen(bool remember = false);
    // A start after the first, with the connection saved: its password given, the point of sale chosen where the
    // server asks for it, the cashier's PIN. Ends as the PIN is accepted: the start may show a notice next.
    void logInAgain();
    // On the cashiers' screen: Yasmine Benali and her PIN.
    void signInCashier();
    // From the sale screen: the payment screen (F12) with the card at the terminal (F3) as its one line, in place of
    // the line the screen added.
    void payByCardAtTerminal();
    // Scanner bursts allowed 150 ms between keys, the receipt and PDF printers, the lock after lockMinutes without
    // input, the customer display on. A day that does not wait for the lock gives it long enough that no slow step
    // of a loaded machine meets it.
    void configureTill(int lockMinutes = 2);
    void openSettings(const QString& tabKey);
    void closeSettings();
    QString readReceipt(const QByteArray& job);
    QString readCustomerScreen();
    QString pdfText(const QByteArray& pdf);

    QTemporaryDir m_work;
    VirtualDisplay m_display;
    PrivateCups m_cups;
    std::unique_ptr<FakeOdoo> m_odoo;
    std::unique_ptr<TillDriver> m_till;

private:
    QString m_language;
    QString m_shotsFolder;
    S m_texts;
    int m_printed = 0;
};

}  // namespace corvel::test
