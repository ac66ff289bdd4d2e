#pragma once

#include <QtCore/qtestsupport_core.h>
#include <functional>

namespace corvel::test {

// Runs the event loop as the application's own does (what was deleted later goes too) until the condition holds or
// the time is up, sleeping a little between turns so a busy machine is not made busier; the condition's last value.
// The time only bounds a test that fails: nothing may depend on how long the wait took.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 15000) {
    return QTest::qWaitFor(condition, ms);
}

}  // namespace corvel::test
