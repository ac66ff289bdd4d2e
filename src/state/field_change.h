#pragma once

#include <optional>
#include <utility>

namespace corvel {

// What a copy-with-changes does to a field that may be absent: keep it (the default), set a value, or clear it.
//
//   state.copyWith({.error = FieldChange<Err>::clear(), .notice = QString("notice.sync_done")})
template <typename T>
class FieldChange {
public:
    FieldChange() = default;
    // A plain value sets the field, so callers can write `.loginNumber = 3`.
    FieldChange(T value) : m_kind(Kind::set), m_value(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    // An optional sets its value, or clears the field when it is empty.
    FieldChange(std::optional<T> value)  // NOLINT(google-explicit-constructor)
        : m_kind(value ? Kind::set : Kind::clear), m_value(std::move(value)) {}

    // std::nullopt clears the field.
    FieldChange(std::nullopt_t) : m_kind(Kind::clear) {}  // NOLINT(google-explicit-constructor)

    static FieldChange keep() { return {}; }
    static FieldChange clear() { return FieldChange(std::optional<T>()); }
    static FieldChange set(T value) { return FieldChange(std::move(value)); }

    bool keeps() const { return m_kind == Kind::keep; }
    bool clears() const { return m_kind == Kind::clear; }

    std::optional<T> applyTo(const std::optional<T>& current) const { return m_kind == Kind::keep ? current : m_value; }

private:
    enum class Kind { keep, set, clear };
    Kind m_kind = Kind::keep;
    std::optional<T> m_value;
};

}  // namespace corvel
