#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvel {

// The company block of documents, built from the company record and the point-of-sale configuration.
struct DocumentCompany {
    QString name;
    QStringList addressLines;
    QString phone;
    QString email;
    QString vat;
    QString registry;
    QString website;
    std::optional<QByteArray> logo;  // image file bytes
    QString posName;
    QString receiptHeader;
    QString receiptFooter;
    // The names of the payment methods this point of sale rounds to its cash step: a receipt settled at other than
    // its total shows a rounding only when paid with one of them. None when drawn without a point of sale: any
    // difference then shows as a rounding.
    std::optional<QStringList> cashRoundedMethods;
};

}  // namespace corvel
