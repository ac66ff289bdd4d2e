#include "platform/printing/cups_raw_spooler.h"

#include <cups/cups.h>

#include <memory>

#include "platform/printing/cups_connection.h"

namespace corvel {

namespace {

// What a handle stands for between open and close.
struct RawSession {
    explicit RawSession(const QString& server) : connection(server) {}
    CupsConnection connection;
    QByteArray printer;
    int job = 0;
    bool finished = false;
};

RawSession* session(RawSpooler::Handle handle) {
    return reinterpret_cast<RawSession*>(handle);
}

}  // namespace

RawSpooler CupsRawSpooler::table(const QString& server) {
    RawSpooler s;
    s.open = [server](const QString& printerName, RawSpooler::Handle* handle) {
        auto opened = std::make_unique<RawSession>(server);
        http_t* http = opened->connection.http();
        if (!http) {
            return false;
        }
        opened->printer = printerName.toUtf8();
        cups_dest_t* dest = cupsGetNamedDest(http, opened->printer.constData(), nullptr);
        if (!dest) {
            return false;
        }
        cupsFreeDests(1, dest);
        *handle = reinterpret_cast<RawSpooler::Handle>(opened.release());
        return true;
    };
    s.startDocument = [](RawSpooler::Handle handle, const QString& documentName) -> uint32_t {
        RawSession* raw = session(handle);
        const QByteArray title = documentName.toUtf8();
        raw->job = cupsCreateJob(raw->connection.http(), raw->printer.constData(), title.constData(), 0, nullptr);
        if (raw->job <= 0) {
            raw->job = 0;
            return 0;
        }
        if (cupsStartDocument(raw->connection.http(), raw->printer.constData(), raw->job, title.constData(),
                              CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(raw->connection.http(), raw->printer.constData(), raw->job, 0);
            raw->job = 0;
            return 0;
        }
        return static_cast<uint32_t>(raw->job);
    };
    s.startPage = [](RawSpooler::Handle) { return true; };
    // CUPS accepts the document only when it is finished, so the write counts as done once the server has
    // taken the whole document; anything less leaves the job to be cancelled at the end of the document.
    s.write = [](RawSpooler::Handle handle, const char* data, uint32_t size, uint32_t* written) {
        RawSession* raw = session(handle);
        *written = 0;
        if (cupsWriteRequestData(raw->connection.http(), data, size) != HTTP_STATUS_CONTINUE) {
            return false;
        }
        if (cupsFinishDocument(raw->connection.http(), raw->printer.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            return false;
        }
        raw->finished = true;
        *written = size;
        return true;
    };
    s.endPage = [](RawSpooler::Handle) { return true; };
    s.endDocument = [](RawSpooler::Handle handle) {
        RawSession* raw = session(handle);
        if (!raw->finished && raw->job > 0) {
            // A document cut short must not print half a receipt.
            cupsCancelJob2(raw->connection.http(), raw->printer.constData(), raw->job, 0);
        }
        return true;
    };
    s.close = [](RawSpooler::Handle handle) {
        delete session(handle);
        return true;
    };
    return s;
}

}  // namespace corvel
