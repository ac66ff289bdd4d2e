/*
 * Gives document tests a PDF builder and a company block made with the service's own font loading
 * and company mapping, so both follow changes made there.
 */
#pragma once

#include "document_samples.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/print_template.h"

namespace corvel::test {

inline PdfDocumentBuilder documentBuilder(const QString& lang, bool showTaxes = true) {
    return PdfDocumentBuilder(showTaxes, DocumentService::loadFonts(), S(lang).translator(), lang);
}

inline DocumentCompany sampleCompany() {
    return DocumentService::company(DocumentSamples::bootstrap());
}

}  // namespace corvel::test
