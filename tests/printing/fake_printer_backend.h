#pragma once

#include <qcoro/qcorosignal.h>

#include <QList>
#include <QMap>
#include <stdexcept>

#include "core/app_exception.h"
#include "printing/one_shot_signal.h"
#include "printing/printer_backend.h"

namespace corvel::test {

// A back end whose printers and answers tests script; every print call is recorded.
class FakePrinterBackend final : public PrinterBackend {
public:
    enum class Answer { print, refuse, hang, raise };

    struct Call {
        QString printer;
        QByteArray bytes;
        QString jobName;
        bool raw = false;
    };

    QList<PrinterInfo> printers;
    bool listFails = false;
    // Answers of successive print calls per printer; Answer::print once they run out.
    QMap<QString, QList<Answer>> answers;
    PageRaster raster;
    bool rasterFails = false;
    QList<Call> calls;        // calls that printed
    int attemptedCalls = 0;   // every call, whatever its answer
    int callsUnanswered = 0;  // calls begun and not yet ended
    OneShotSignal releaseHung;

    QCoro::Task<QList<PrinterInfo>> listPrinters() override {
        if (listFails) {
            throw std::runtime_error("no print system");
        }
        // A copy spelled out: GCC 12 moves a member named in co_return.
        co_return QList<PrinterInfo>(printers);
    }

    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, PageFormat, QString jobName) override {
        co_return co_await answer(call(printer, pdf, jobName, false));
    }

    QCoro::Task<PageRaster> rasterize(QByteArray, double) override {
        if (rasterFails) {
            throw AppException(ErrorCode::printFailed, QStringLiteral("empty document"));
        }
        co_return PageRaster(raster);
    }

    QCoro::Task<bool> printRaw(QString printer, QByteArray bytes, QString documentName) override {
        co_return co_await answer(call(printer, bytes, documentName, true));
    }

private:
    // Built outside the coroutines: GCC 12 mishandles brace-initialised temporaries inside them.
    static Call call(const QString& printer, const QByteArray& bytes, const QString& name, bool raw) {
        Call c;
        c.printer = printer;
        c.bytes = bytes;
        c.jobName = name;
        c.raw = raw;
        return c;
    }

    QCoro::Task<bool> answer(Call call) {
        ++attemptedCalls;
        struct Unanswered {
            int& count;
            explicit Unanswered(int& c) : count(++c) {}
            ~Unanswered() { --count; }
        } unanswered(callsUnanswered);
        QList<Answer>& queue = answers[call.printer];
        const Answer a = queue.isEmpty() ? Answer::print : queue.takeFirst();
        switch (a) {
            case Answer::refuse:
                co_return false;
            case Answer::raise:
                throw std::runtime_error("device error");
            case Answer::hang:
                if (!releaseHung.isSettled()) {
                    co_await qCoro(&releaseHung, &OneShotSignal::settled);
                }
                break;
            case Answer::print:
                break;
        }
        calls.append(call);
        co_return true;
    }
};

}  // namespace corvel::test
