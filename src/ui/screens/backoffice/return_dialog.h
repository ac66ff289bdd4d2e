#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/currency_info.h"
#include "core/json.h"
#include "data/models/payment_method_info.h"
#include "data/rpc/corvel_api.h"
#include "ui/screens/backoffice/return_model.h"

class QWidget;

namespace corvel {

// The lines and quantities to return and the method that pays the money back.
struct ReturnChoice {
    CorvelApi::RefundLines lines;
    PaymentMethodInfo method;
};

// The return dialog over model (the order's returnable lines and the refund methods); none when cancelled.
QCoro::Task<std::optional<ReturnChoice>> showReturnDialog(QWidget* context, Json order, ReturnModel model,
                                                          CurrencyInfo currency);

}  // namespace corvel
