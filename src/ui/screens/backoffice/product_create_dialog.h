#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

class QWidget;

namespace corvel {

class BackofficeContext;

// Creates a product on the server from the sale screen (menu, Ctrl+N after an unknown scan) and puts it in the
// cart: refused with a warning when creation is not allowed or the workstation is offline, then the permission
// gate, then the dialog with the last unknown scanned code as its barcode.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCreateProductDialog(QWidget* context, BackofficeContext& office);
// The dialog alone, its barcode prefilled with initialBarcode.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> openCreateProductDialog(QWidget* context, BackofficeContext& office,
                                          std::optional<QString> initialBarcode);

}  // namespace corvel
