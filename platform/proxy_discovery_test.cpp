#include "platform/proxy_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform_log.h"

namespace {

std::optional<std::u16string> Convert(std::vector<std::string> urls) { return vz::ProxyListFromUrls(urls); }

TEST(ProxyListFromUrlsTest, MapsSchemesInOrder) {
  EXPECT_EQ(Convert({"http://a:80", "https://b:443", "socks5://s:1080", "socks://t:1"}),
            u"http=a:80;https=b:443;socks=s:1080;socks=t:1");
  EXPECT_EQ(Convert({"HTTP://a:1"}), u"http=a:1");  // URL schemes are case-insensitive
}

TEST(ProxyListFromUrlsTest, DirectMeansNoProxy) {
  EXPECT_EQ(Convert({"direct://"}), std::nullopt);
  EXPECT_EQ(Convert({}), std::nullopt);
  EXPECT_EQ(Convert({"http://a:1", "direct://"}), u"http=a:1");
}

TEST(ProxyListFromUrlsTest, CarriesOnlyHostAndPort) {
  EXPECT_EQ(Convert({"http://user:p;w=d@proxy:3128/path?x"}), u"http=proxy:3128");
  EXPECT_EQ(Convert({"http://proxy"}), u"http=proxy:80");
  EXPECT_EQ(Convert({"https://proxy/"}), u"https=proxy:443");
  EXPECT_EQ(Convert({"socks4://proxy"}), u"socks=proxy:1080");
  // A variable holding "host:port" without a scheme names an HTTP proxy.
  EXPECT_EQ(Convert({"proxy:3128"}), u"http=proxy:3128");
}

TEST(ProxyListFromUrlsTest, DropsWhatTheListCannotCarry) {
  EXPECT_EQ(Convert({"http://[::1]:3128", "http://a:port", "http://:80", "http://a b:1", "http://a;b:1",
                     "http://a=b:1", "ftp://a", "://a:1", ""}),
            std::nullopt);
  EXPECT_EQ(Convert({"http://[::1]:3128", "http://ok:8080"}), u"http=ok:8080");
}

std::vector<std::string> g_logged;

TEST(ProxyListFromUrlsTest, AProxyThatCannotBeUsedIsLoggedWithoutItsCredentials) {
  vz::SetPlatformLogSink([](const char* line) { g_logged.emplace_back(line); });
  EXPECT_EQ(Convert({"http://user:pw-secret@bad host:3128/x", "http://a b:1"}), std::nullopt);
  vz::SetPlatformLogSink(nullptr);
  ASSERT_EQ(g_logged.size(), 2u);
  EXPECT_NE(g_logged[0].find("[http://***@bad host:3128/x]"), std::string::npos) << g_logged[0];
  EXPECT_NE(g_logged[1].find("[http://a b:1]"), std::string::npos) << g_logged[1];
}

}  // namespace
