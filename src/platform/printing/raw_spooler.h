#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace corvel {

// The seven spooler calls that hand one raw document to a printer, as a table of functions, and the one sequence
// that uses them. An empty table stands for a system without a spooler.
struct RawSpooler {
    using Handle = std::uintptr_t;

    // Opens the printer; false when it cannot be opened (nothing to close then).
    std::function<bool(const QString& printerName, Handle* handle)> open;
    // Starts a document of data type "RAW"; the job id, 0 on failure.
    std::function<uint32_t(Handle, const QString& documentName)> startDocument;
    std::function<bool(Handle)> startPage;
    // Writes size bytes; sets written to the count the spooler took.
    std::function<bool(Handle, const char* data, uint32_t size, uint32_t* written)> write;
    std::function<bool(Handle)> endPage;
    std::function<bool(Handle)> endDocument;
    std::function<bool(Handle)> close;

    bool empty() const { return !open || !startDocument || !startPage || !write || !endPage || !endDocument || !close; }

    // True when every byte went to the spooler as one document. Whatever happens, a started document is ended
    // and an opened printer closed; an error raised by a call goes on to the caller after that clean-up.
    bool send(const QString& printerName, const QByteArray& bytes, const QString& documentName) const;
};

}  // namespace corvel
