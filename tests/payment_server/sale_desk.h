#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "fake_odoo_fixture.h"
#include "platform/printing/cups_printer_backend.h"
#include "printing/printer_service.h"
#include "private_cups.h"
#include "support/app/test_app.h"
#include "support/capture_logger.h"
#include "ui/controls/navigator.h"

namespace corvel {
class PaymentScreen;
}

namespace corvel::test {

// The private CUPS scheduler's backend, with every raw job it printed recorded by name and bytes.
class RecordingCups : public PrinterBackend {
public:
    explicit RecordingCups(const QString& server) : m_cups(server) {}
    QCoro::Task<QList<PrinterInfo>> listPrinters() override { return m_cups.listPrinters(); }
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, PageFormat format, QString job) override {
        return m_cups.printPdf(printer, pdf, format, job);
    }
    QCoro::Task<PageRaster> rasterize(QByteArray pdf, double dpi) override { return m_cups.rasterize(pdf, dpi); }
    QCoro::Task<bool> printRaw(QString printer, QByteArray bytes, QString name) override {
        rawJobs << name;
        rawBytes << bytes;
        return m_cups.printRaw(printer, bytes, name);
    }
    QStringList rawJobs;
    // What each raw job sent, in order: the queue's file holds only the last one.
    QList<QByteArray> rawBytes;

private:
    CupsPrinterBackend m_cups;
};

// A till signed in to the fake server over TLS, selling on point of sale 1 with cashier 1, printing receipts on
// the private CUPS raw queue; a window whose navigator holds a plain page standing for the sale screen.
class SaleDesk {
public:
    explicit SaleDesk(std::function<void(FakeOdoo&)> beforeLogin = {});
    ~SaleDesk();

    bool ready() const { return m_ready; }
    PosController& pos();
    AppContext& context() { return app->context(); }
    // n lines of distinct catalogue products.
    void fillCart(int lines);
    // Opens the payment screen from the base page; the screen once its first line is there.
    PaymentScreen* openPayment();
    PaymentScreen* paymentScreen() const;
    void type(PaymentScreen* screen, const QString& keys);
    void press(PaymentScreen* screen, int key);
    // The dialog on top, or null.
    QWidget* topDialog() const;
    QString topDialogText() const;

    static bool waitFor(const std::function<bool()>& done, int ms = 15000);
    // The image rows of every raster band in an ESC/POS job.
    static std::vector<QByteArray> rasterRows(const QByteArray& escPos, int* widthBytes = nullptr);

    std::unique_ptr<FakeOdoo> odoo;
    PrivateCups cups;
    CaptureLogger printLog;
    SystemClock systemClock;
    std::unique_ptr<RecordingCups> backend;
    std::unique_ptr<PrinterService> printer;
    std::unique_ptr<TestApp> app;
    Navigator nav;
    QWidget* base = nullptr;

private:
    bool m_ready = false;
};

}  // namespace corvel::test
