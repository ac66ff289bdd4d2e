/*
 * Checks the text of card payment slips by building each PDF in memory and reading its words back.
 * Both tests go through one helper, which also checks the page count and the title, so a wrong
 * title fails whichever test asked for the slip.
 */
#include <gtest/gtest.h>

#include "document_test_support.h"
#include "pdf_probe.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

QString slipText(const ReceiptData& r, const ReceiptPayment& p, bool merchant, const QString& lang = "en") {
    auto b = documentBuilder(lang);
    PdfProbe pdf(b.buildCardSlipNow(r, p, PrintTemplate::defaults("thermal"), sampleCompany(), merchant, std::nullopt));
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.info("Title"), r.reference + " card");
    return pdf.text();
}

TEST(CardSlip, FullTerminalDataAndTheTwoCopies) {
    const ReceiptData r = DocumentSamples::cardSale();
    const QString customer = slipText(r, r.payments.front(), false);
    const QString merchant = slipText(r, r.payments.front(), true);
    for (const char* expected : {"ATLAS MARKET CASA", "CARD PAYMENT", "Method", "Carte bancaire", "14/12/2026 10:43",
                                 "0123456", "T-9981", "VISA", "**** 4242", "A1B2C3", "000123", "TX-2026-000981",
                                 "Order 00042-001-0107", "DEBIT", "PAYMENT ACCEPTED"}) {
        EXPECT_TRUE(customer.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_TRUE(customer.contains("CUSTOMER COPY"));
    EXPECT_TRUE(customer.contains("Slip to be kept by the customer"));
    // Turns the merchant text into the customer text by swapping the two phrases allowed to
    // differ, then compares whole strings, so a difference anywhere else on the slip fails too.
    QString swapped = merchant;
    swapped.replace("MERCHANT COPY", "CUSTOMER COPY").replace("kept by the merchant", "kept by the customer");
    EXPECT_EQ(swapped, customer) << "the copies differ only in the copy line and the closing line";
}

TEST(CardSlip, SparseDataRefundsAndReprints) {
    ReceiptData r = DocumentSamples::sale(1, false);
    r.reprint = true;
    // The amount is negative: -25 must print as REFUND with 25.00 DH, the word alone carrying the
    // sign. The card number is the network name with spaces round it, so the single VISA expected
    // below also covers values that differ only in outer spaces.
    const ReceiptPayment refund{"Carte", -25,
                                CardData{{"network", "VISA"}, {"masked_pan", " VISA "}, {"transaction_id", "T1"}}};
    const QString text = slipText(r, refund, false);
    EXPECT_TRUE(text.contains("REFUND"));
    EXPECT_TRUE(text.contains("25.00 DH"));
    EXPECT_FALSE(text.contains("-25"));
    EXPECT_TRUE(text.contains("DUPLICATE"));
    EXPECT_TRUE(text.contains("14/12/2026 11:42")) << "the receipt's date when the terminal gave none";
    EXPECT_EQ(text.count("VISA"), 1) << "network and card number alike are printed once";
    for (const char* absent : {"Merchant", "Terminal", "Authorisation", "STAN"}) {
        EXPECT_FALSE(text.contains(absent)) << absent;
    }
    // Zero is the boundary between the two wordings and counts as a debit, even with no card data.
    const ReceiptPayment zero{"Carte", 0, CardData{}};
    EXPECT_TRUE(slipText(r, zero, true).contains("DEBIT"));
}

}  // namespace
}  // namespace corvel
