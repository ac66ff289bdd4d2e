#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace corvel {

// A dialog with the PDF's pages, "print.print" (runs print; closes when it answers true and the dialog is still
// shown) and "common.close". fileName names the document. Completes when the dialog closes.
QCoro::Task<void> showPdfDialog(QWidget* context, QByteArray pdf, QString fileName,
                                std::function<QCoro::Task<bool>()> print);

}  // namespace corvel
