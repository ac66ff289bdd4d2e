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
};

}  // namespace corvel
