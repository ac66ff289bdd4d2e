#pragma once

#include <QByteArray>
#include <QString>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvel {

// One value bound to or read from a statement, in one of SQLite's five storage classes. Text is UTF-8.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(bool value) : m_value(int64_t{value ? 1 : 0}) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) SqlValue(T value) : m_value(static_cast<int64_t>(value)) {}
    SqlValue(double value) : m_value(value) {}
    SqlValue(std::string text) : m_value(std::move(text)) {}
    SqlValue(const char* text) : m_value(std::string(text)) {}
    SqlValue(const QString& text) : m_value(text.toStdString()) {}
    SqlValue(QByteArray blob) : m_value(std::move(blob)) {}
    template <typename T>
    SqlValue(const std::optional<T>& value) {
        if (value) {
            *this = SqlValue(*value);
        }
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isInteger() const { return std::holds_alternative<int64_t>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<std::string>(m_value); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(m_value); }

    // An integer, or a real with no fraction; none otherwise.
    std::optional<int64_t> toInteger() const;
    // An integer or a real as a double; none otherwise.
    std::optional<double> toReal() const;
    std::optional<std::string> toText() const;
    std::optional<QString> toQString() const;
    std::optional<QByteArray> toBlob() const;

    const int64_t* integerPtr() const { return std::get_if<int64_t>(&m_value); }
    const double* realPtr() const { return std::get_if<double>(&m_value); }
    const std::string* textPtr() const { return std::get_if<std::string>(&m_value); }
    const QByteArray* blobPtr() const { return std::get_if<QByteArray>(&m_value); }

    bool operator==(const SqlValue& other) const = default;

private:
    std::variant<std::monostate, int64_t, double, std::string, QByteArray> m_value;
};

using SqlArgs = std::vector<SqlValue>;

// One statement with its "?" arguments, as a batch holds them.
struct SqlStatement {
    std::string sql;
    SqlArgs args;
};

}  // namespace corvel
