#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace corvel {

// The preview of a PDF with Print and Close, 760 x 860, modal. Print runs the action; the dialog closes when it
// answers true and stays open when it answers false (the action has said why). Save writes the file under its
// name wherever the cashier chooses.
using PdfPrintAction = std::function<QCoro::Task<bool>()>;
QCoro::Task<void> showPdfDialog(QWidget* context, QByteArray pdf, QString fileName, PdfPrintAction print);

}  // namespace corvel
