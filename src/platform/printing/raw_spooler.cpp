#include "platform/printing/raw_spooler.h"

#include <exception>
#include <limits>

namespace corvel {

namespace {

// Ends what was started, in reverse order, on every way out of send. Each step runs even when an earlier one
// threw; the first error of the steps reaches the caller unless an error is already under way.
class SpoolerCleanup {
public:
    SpoolerCleanup(const RawSpooler& spooler, RawSpooler::Handle handle) : m_spooler(spooler), m_handle(handle) {}
    SpoolerCleanup(const SpoolerCleanup&) = delete;
    SpoolerCleanup& operator=(const SpoolerCleanup&) = delete;
    ~SpoolerCleanup() {
        if (!m_done) {
            endAll();
        }
    }
    void documentStarted() { m_documentStarted = true; }
    void pageStarted() { m_pageStarted = true; }

    bool finish(bool result) {
        if (std::exception_ptr error = endAll()) {
            std::rethrow_exception(error);
        }
        return result;
    }

private:
    std::exception_ptr endAll() noexcept {
        m_done = true;
        std::exception_ptr first;
        auto step = [&](const std::function<bool(RawSpooler::Handle)>& call) {
            try {
                call(m_handle);
            } catch (...) {
                if (!first) {
                    first = std::current_exception();
                }
            }
        };
        if (m_pageStarted) {
            step(m_spooler.endPage);
        }
        if (m_documentStarted) {
            step(m_spooler.endDocument);
        }
        step(m_spooler.close);
        return first;
    }

    const RawSpooler& m_spooler;
    RawSpooler::Handle m_handle;
    bool m_documentStarted = false;
    bool m_pageStarted = false;
    bool m_done = false;
};

}  // namespace

bool RawSpooler::send(const QString& printerName, const QByteArray& bytes, const QString& documentName) const {
    if (empty()) {
        return false;
    }
    if (bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        return false;  // one write takes a 32-bit count
    }
    Handle handle = 0;
    if (!open(printerName, &handle)) {
        return false;
    }
    SpoolerCleanup cleanup(*this, handle);
    if (startDocument(handle, documentName) == 0) {
        return cleanup.finish(false);
    }
    cleanup.documentStarted();
    if (!startPage(handle)) {
        return cleanup.finish(false);
    }
    cleanup.pageStarted();
    const auto size = static_cast<uint32_t>(bytes.size());
    uint32_t written = 0;
    const bool whole = write(handle, bytes.constData(), size, &written) && written == size;
    return cleanup.finish(whole);
}

}  // namespace corvel
