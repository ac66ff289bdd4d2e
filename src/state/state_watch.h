#pragma once

#include <QObject>

namespace corvel {

// Calls onChange(part) only when the selected part of a state holder's state changes (compared with ==), e.g. the
// root following the phase alone:
//
//   watchPart(controller, this, [](const AppState& s) { return s.phase(); }, [this](AppPhase p) { show(p); });
//
// The holder is any state holder with a stateChanged(previous, next) signal.
template <typename Holder, typename Select, typename OnChange>
QMetaObject::Connection watchPart(Holder& holder, QObject* context, Select select, OnChange onChange) {
    return QObject::connect(&holder, &Holder::stateChanged, context,
                            [select, onChange](const auto& previous, const auto& next) {
                                auto part = select(next);
                                if (!(select(previous) == part)) {
                                    onChange(part);
                                }
                            });
}

}  // namespace corvel
