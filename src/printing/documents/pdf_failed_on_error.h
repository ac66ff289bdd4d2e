#pragma once

#include <QByteArray>
#include <functional>

namespace corvel {

// Runs a document's build. Callers branch on PDF_FAILED alone, so any failure inside it reaches them as that code,
// with the cause's text; a PDF_FAILED already raised passes unchanged.
QByteArray pdfFailedOnError(const std::function<QByteArray()>& build);

}  // namespace corvel
