/*
 * Checks how AppException presents an error: the API code inside its code, its text forms, its
 * default fields and the lists of known codes. AppException::module puts "CORVEL:" before a code,
 * and apiCode gives back what follows that prefix.
 */
#include <gtest/gtest.h>

#include "core/app_exception.h"

using namespace corvel;

TEST(AppException, ApiCodeTakesWhatFollowsTheModulePrefix) {
    struct Case {
        const char* code;
        std::optional<QString> api;
    };
    // The prefix is matched with its case and needs its colon. With nothing after it there is
    // still a value, an empty one.
    const Case cases[] = {
        {"CORVEL:BAD_PIN", QStringLiteral("BAD_PIN")},
        {"CORVEL:SESSION_NOT_OPEN", QStringLiteral("SESSION_NOT_OPEN")},
        {"CORVEL:", QString()},
        {"corvel:BAD_PIN", std::nullopt},
        {"BAD_CREDENTIALS", std::nullopt},
        {"CORVEL", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto api = AppException(c.code).apiCode();
        EXPECT_EQ(api.has_value(), c.api.has_value()) << c.code;
        if (api && c.api) {
            EXPECT_EQ(*api, *c.api) << c.code;
            // QString compares a null string equal to an empty one, so nullness is checked apart.
            EXPECT_FALSE(api->isNull() && !c.api->isNull());
        }
    }
}

TEST(AppException, ToStringOmitsTheColonWithoutDetails) {
    EXPECT_EQ(AppException("NO_SESSION").toString(), "AppException(NO_SESSION)");
    EXPECT_EQ(AppException("TIMEOUT", "", true).toString(), "AppException(TIMEOUT)");
    EXPECT_EQ(AppException("NOT_ODOO", "HTTP 404").toString(), "AppException(NOT_ODOO: HTTP 404)");
    EXPECT_STREQ(AppException("NOT_ODOO", "HTTP 404").what(), "AppException(NOT_ODOO: HTTP 404)");
}

TEST(AppException, FieldsAndDefaults) {
    const AppException plain("PRINT_FAILED");
    EXPECT_EQ(plain.details(), "");
    EXPECT_FALSE(plain.retryable());
    const AppException network(ErrorCode::network, "socket closed", true);
    EXPECT_EQ(network.code(), "NETWORK");
    EXPECT_TRUE(network.retryable());
    const AppException refusal = AppException::module("BAD_PIN", "wrong");
    EXPECT_EQ(refusal.code(), "CORVEL:BAD_PIN");
    EXPECT_EQ(refusal.details(), "wrong");
}

TEST(AppException, CodeLists) {
    // Both sizes are fixed here, so adding or removing a code means changing them too.
    EXPECT_EQ(ErrorCode::all().size(), 35);
    EXPECT_EQ(ErrorCode::moduleCodes().size(), 66);
    QStringList codes = ErrorCode::moduleCodes();
    // removeDuplicates returns how many entries it took out.
    EXPECT_EQ(codes.removeDuplicates(), 0);
    EXPECT_TRUE(ErrorCode::moduleCodes().contains("STOCK_RETURN_FAILED"));
}

TEST(AppException, ErrorTextUsesToStringForOurErrors) {
    EXPECT_EQ(errorText(AppException("NO_SESSION")), "AppException(NO_SESSION)");
    EXPECT_EQ(errorText(std::runtime_error("boom")), "boom");
    EXPECT_EQ(errorText(std::make_exception_ptr(AppException("TIMEOUT"))), "AppException(TIMEOUT)");
}
