/*
 * Checks which spooler calls RawSpooler::send makes, in what order, and what it returns when a
 * step fails. FakeSpooler fills a RawSpooler table with lambdas that log into one shared list and
 * answer from its fields. A test sets those fields first, then sends, then compares the log with
 * the expected sequence.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "platform/printing/raw_spooler.h"

using namespace corvel;

namespace {

// A spooler whose calls are recorded and whose answers tests choose.
struct FakeSpooler {
    bool openOk = true;
    uint32_t jobId = 7;
    bool pageOk = true;
    bool writeOk = true;
    // Bytes reported as not written: with 1 and a 1000-byte payload, write answers true but
    // reports 999.
    int shortBy = 0;
    bool throwOnWrite = false;
    QStringList calls;
    QByteArray received;

    // The lambdas capture this, so the fake must outlive the returned table and stay at the same
    // address while the table is used.
    RawSpooler table() {
        RawSpooler s;
        s.open = [this](const QString& name, RawSpooler::Handle* handle) {
            calls << "open " + name;
            *handle = 42;
            return openOk;
        };
        s.startDocument = [this](RawSpooler::Handle h, const QString& doc) {
            calls << QStringLiteral("startDoc %1 %2").arg(h).arg(doc);
            return jobId;
        };
        s.startPage = [this](RawSpooler::Handle) {
            calls << "startPage";
            return pageOk;
        };
        s.write = [this](RawSpooler::Handle, const char* data, uint32_t size, uint32_t* written) {
            calls << QStringLiteral("write %1").arg(size);
            // The call is logged before the throw, so the failed write still shows in the
            // sequence.
            if (throwOnWrite) {
                throw std::runtime_error("spooler gone");
            }
            received = QByteArray(data, size);
            *written = size - shortBy;
            return writeOk;
        };
        s.endPage = [this](RawSpooler::Handle) {
            calls << "endPage";
            return true;
        };
        s.endDocument = [this](RawSpooler::Handle) {
            calls << "endDoc";
            return true;
        };
        s.close = [this](RawSpooler::Handle) {
            calls << "close";
            return true;
        };
        return s;
    }
};

}  // namespace

TEST(RawSpooler, CallSequenceAndCleanUp) {
    const QByteArray bytes(1000, 'x');
    // The 42 is the handle that open hands out, so this also shows that startDocument receives it.
    const QStringList whole{"open P", "startDoc 42 Receipt", "startPage", "write 1000", "endPage", "endDoc", "close"};
    struct Case {
        const char* name;
        std::function<void(FakeSpooler&)> setup;
        bool result;
        QStringList calls;
    };
    // Clean-up closes just what was opened: without a page there is no endPage, but endDoc and
    // close still follow. Once the page has begun, a short or refused write changes the result,
    // not the sequence.
    const Case cases[] = {
        {"success", [](FakeSpooler&) {}, true, whole},
        {"cannot open", [](FakeSpooler& f) { f.openOk = false; }, false, {"open P"}},
        {"no document", [](FakeSpooler& f) { f.jobId = 0; }, false, {"open P", "startDoc 42 Receipt", "close"}},
        {"no page",
         [](FakeSpooler& f) { f.pageOk = false; },
         false,
         {"open P", "startDoc 42 Receipt", "startPage", "endDoc", "close"}},
        {"999 of 1000 written", [](FakeSpooler& f) { f.shortBy = 1; }, false, whole},
        {"write refused", [](FakeSpooler& f) { f.writeOk = false; }, false, whole},
    };
    for (const Case& c : cases) {
        FakeSpooler fake;
        c.setup(fake);
        EXPECT_EQ(fake.table().send("P", bytes, "Receipt"), c.result) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
}

// The exception must reach the caller, but only after the page, the document and the handle have
// been closed.
TEST(RawSpooler, ErrorGoesOnAfterCleanUp) {
    FakeSpooler fake;
    fake.throwOnWrite = true;
    EXPECT_THROW(fake.table().send("P", "abc", "Receipt"), std::runtime_error);
    EXPECT_EQ(fake.calls,
              QStringList({"open P", "startDoc 42 Receipt", "startPage", "write 3", "endPage", "endDoc", "close"}));
}

// With no function assigned, send must answer false rather than throw.
TEST(RawSpooler, EmptyTableSendsNothing) {
    EXPECT_FALSE(RawSpooler{}.send("P", "abc", "Receipt"));
}
