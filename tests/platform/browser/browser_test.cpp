// Only http and https addresses reach the opener, as they are.
#include "platform/browser/browser.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/log.h"

namespace sw::browser {
namespace {

TEST(BrowserTest, OnlyWebAddressesAreOpened) {
  std::vector<std::string> opened;
  // The opener takes the place of a real browser: it records the address and reports success. It
  // holds opened by reference, so it must be removed before the test ends.
  setOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  log::Capture logs;
  const char* refused[] = {"file:///etc/passwd",
                           "javascript:alert(1)",
                           "--help",
                           "https://",
                           "ftp://x.org",
                           "https://a.org/x y",
                           "https://a.org/\n-x",
                           "",
                           "https:///path",
                           "http://?q",
                           "https://:443/x",
                           "http://@",
                           "https:x.org"};
  for (const char* url : refused) EXPECT_FALSE(openUrl(url)) << url;
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(logs.contains("refused"));
  EXPECT_TRUE(openUrl("https://example.org/docs?a=1&b=2;rm"));
  // The scheme is matched without regard to case, yet the address is passed on in its own
  // spelling.
  EXPECT_TRUE(openUrl("HTTP://example.org"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/docs?a=1&b=2;rm", "HTTP://example.org"}));
  setOpener(nullptr);
}

}  // namespace
}  // namespace sw::browser
