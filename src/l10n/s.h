#pragma once

#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "l10n/text_table.h"

class QObject;

namespace corvel {

// Placeholder values in the order they are applied; a null QVariant stands for "no value" and empties its
// placeholder.
using TextParams = std::vector<std::pair<QString, QVariant>>;

// The lookup as a plain function, for the document layouts.
using Translate = std::function<QString(const QString& key, const TextParams& params)>;

// The texts of one interface language. A cheap value: the table behind it is shared and never changes.
class S {
public:
    // The dynamic property, on an object or one of its ancestors (or on the application object), that holds
    // the language code loaded for that part of the interface.
    static constexpr const char* languageProperty = "corvelLanguage";

    explicit S(QString languageCode = QStringLiteral("fr"),
               std::shared_ptr<const TextTable> table = TextTable::builtIn());

    // The texts of the interface at context: the language loaded for its nearest ancestor that carries one, else
    // the application object's, else French.
    static S of(const QObject* context);

    const QString& languageCode() const { return m_languageCode; }

    // The text of key in this language, else in French, else in English, else the key itself; then each
    // "{name}" of params is replaced in turn by its value's text form.
    QString t(const QString& key, const TextParams& params = {}) const;

    // The user message for any error: module and own codes of AppException have texts of their own; every
    // other error gives the generic text.
    QString error(const std::exception& error) const;
    QString error(const std::exception_ptr& error) const;

    Translate translator() const;

private:
    const QString* findError(const QString& key) const;

    QString m_languageCode;
    std::shared_ptr<const TextTable> m_table;
};

}  // namespace corvel
