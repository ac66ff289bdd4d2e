#include <gtest/gtest.h>

#include "core/domain_policy.h"

namespace corvel {
namespace {

// The cases are written around whatever domain this build allows, so they hold for every build.
class DomainPolicyTest : public ::testing::Test {
protected:
    DomainPolicy m_policy;
    QString d = m_policy.allowedDomain();
};

TEST_F(DomainPolicyTest, ChecksTypedAddresses) {
    ASSERT_FALSE(d.isEmpty());
    struct Case {
        QString typed;
        QString expected;  // the normalised address, or the refusal key
    };
    const QString label63(63, QLatin1Char('a'));
    const QList<Case> cases = {
        {d, "https://" + d},
        {"  shop." + d + "\t ", "https://shop." + d},
        {"shop." + d + "/web/login", "https://shop." + d},
        {"HTTPS://Shop." + d.toUpper() + "/x", "https://shop." + d},
        {"https://shop." + d + ":443", "https://shop." + d},
        {"shop." + d + ":0443/", "https://shop." + d},
        {"shop." + d + ":", "https://shop." + d},
        {"a.b." + d, "https://a.b." + d},
        {"shop." + d + ".", "https://shop." + d + "."},
        {label63 + "." + d, "https://" + label63 + "." + d},
        {"", "error.url_empty"},
        {"   ", "error.url_empty"},
        {"https://", "error.url_invalid"},
        {"https:///path", "error.url_invalid"},
        {"://shop." + d, "error.url_invalid"},
        {"https://user:pw@shop." + d, "error.url_invalid"},
        {"https://@shop." + d, "error.url_invalid"},
        {"https://evil.example\\@shop." + d, "error.url_invalid"},
        {"https://shop." + d + "?", "error.url_invalid"},
        {"https://shop." + d + "/?a=1", "error.url_invalid"},
        {"https://shop." + d + "#top", "error.url_invalid"},
        {"shop." + d + ":44x", "error.url_invalid"},
        {"https://sh[op." + d, "error.url_invalid"},
        {"shop\n." + d, "error.url_invalid"},
        {"https://shop\r\n." + d + "/", "error.url_invalid"},
        {QString("sh") + QChar(0) + "op." + d, "error.url_invalid"},
        {QString::fromUtf8("shop\u0085.") + d, "error.url_invalid"},
        {"https\n://shop." + d, "error.url_invalid"},
        {"http://shop." + d, "error.url_https_required"},
        {"ftp://shop." + d, "error.url_https_required"},
        {"http://user@shop." + d + ":8069", "error.url_https_required"},
        {"shop." + d + ":8069", "error.url_port"},
        {"https://shop." + d + ":80", "error.url_port"},
        {"evil" + d, "error.url_domain"},
        {d + ".evil.example", "error.url_domain"},
        {"a.." + d, "error.url_domain"},
        {"." + d, "error.url_domain"},
        {"-shop." + d, "error.url_domain"},
        {"shop-." + d, "error.url_domain"},
        {"sh_op." + d, "error.url_domain"},
        {"sh op." + d, "error.url_domain"},
        {QString::fromUtf8("shöp.") + d, "error.url_domain"},
        {"a" + label63 + "." + d, "error.url_domain"},
        {"https://[::1]", "error.url_domain"},
        {"127.0.0.1", "error.url_domain"},
    };
    for (const Case& c : cases) {
        const ServerUrlCheck result = m_policy.check(c.typed);
        const QString got = result.uri() ? *result.uri() : result.error().value_or("(neither)");
        EXPECT_EQ(got, c.expected) << c.typed.toStdString();
        EXPECT_NE(result.uri().has_value(), result.error().has_value()) << c.typed.toStdString();
    }
}

TEST_F(DomainPolicyTest, ChecksHostsAndAddressesOfTheClient) {
    EXPECT_TRUE(m_policy.isAllowedHost(d));
    EXPECT_TRUE(m_policy.isAllowedHost(d + "."));
    EXPECT_TRUE(m_policy.isAllowedHost("Shop." + d.toUpper()));
    EXPECT_FALSE(m_policy.isAllowedHost(""));
    EXPECT_FALSE(m_policy.isAllowedHost(d + ".."));
    EXPECT_FALSE(m_policy.isAllowedHost("x" + d));
    EXPECT_FALSE(m_policy.isAllowedHost("shop\n." + d));

    for (const QString& good : QStringList{"https://" + d, "https://shop." + d + ":443/jsonrpc"}) {
        EXPECT_TRUE(m_policy.isAllowedUri(QUrl(good))) << good.toStdString();
        EXPECT_TRUE(m_policy.isAllowedUri(good)) << good.toStdString();
    }
    for (const QString& bad : QStringList{"http://shop." + d, "https://shop." + d + ":8443", "https://evil.example",
                                          "https://shop." + d + ".evil.example", "not an address"}) {
        EXPECT_FALSE(m_policy.isAllowedUri(QUrl(bad))) << bad.toStdString();
        EXPECT_FALSE(m_policy.isAllowedUri(bad)) << bad.toStdString();
    }
}

TEST(DomainPolicySettingTest, TheInstallationSettingOverridesTheBuild) {
    EXPECT_EQ(DomainPolicy::chooseDomain("", "corvel.ma"), "corvel.ma");
    EXPECT_EQ(DomainPolicy::chooseDomain("  ", "Corvel.MA"), "corvel.ma");
    EXPECT_EQ(DomainPolicy::chooseDomain(" Shop.Example. ", "corvel.ma"), "shop.example");
    EXPECT_EQ(DomainPolicy().allowedDomain(), DomainPolicy::installedDomain());
}

}  // namespace
}  // namespace corvel
