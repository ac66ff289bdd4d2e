#pragma once

#include <exception>
#include <optional>

#include "core/app_exception.h"
#include "core/json.h"

namespace corvel {

// The outcome of a call that changes something the server keeps (a refund, an invoice, a reset to draft, a session's
// close). Done and not done are the server's word; a call whose answer cannot be read, or whose connection was cut
// after the server may have acted, is "maybe done" until the server, asked for that record by its own key, says.
struct ServerAct {
    enum class State { done, notDone, maybe };

    State state = State::maybe;
    // Done: the record as the server holds it now, when it could be read.
    std::optional<Json> record;
    // Not done: the server's refusal, or the failure the server's word settled; maybe: why it is in doubt.
    std::optional<AppException> failure;

    static ServerAct done(std::optional<Json> record) { return {State::done, std::move(record), std::nullopt}; }
    static ServerAct notDone(std::optional<AppException> failure, std::optional<Json> record = std::nullopt) {
        return {State::notDone, std::move(record), std::move(failure)};
    }
    static ServerAct maybe(std::optional<AppException> failure) {
        return {State::maybe, std::nullopt, std::move(failure)};
    }

    // Only a refusal in the companion module's own words (a "CORVEL:" code) proves the server did nothing; any other
    // failure (a cut connection, a time-out, an HTTP error, an answer that cannot be read) may have come after it
    // acted.
    static bool provesNothingDone(const AppException& error) { return error.apiCode().has_value(); }
    // A failure of a call that was sent: whether the server may have acted before it.
    static bool mayHaveActed(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppException& error) {
            return !provesNothingDone(error);
        } catch (...) {
            return false;
        }
    }
};

}  // namespace corvel
