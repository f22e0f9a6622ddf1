#include "wizard/page.h"

#include <gtest/gtest.h>

#include "platform/assets.h"
#include "words/desktop_wording.h"

namespace kivano {
namespace {

TEST(WizardPage, BridgeGoesRightBeforeTheFirstScriptOnly) {
  std::string stored = "<p>x</p>\n  <script>one()</script><script>two()</script>";
  std::string page = buildWizardPage(stored, "192.168.1.20", "00ff");
  std::string bridge = bridgeScript("192.168.1.20", "00ff");
  EXPECT_EQ(page, "<p>x</p>\n  " + bridge + "\n  <script>one()</script><script>two()</script>");
  EXPECT_EQ(buildWizardPage("<p>no script</p>", "", "t"), "<p>no script</p>");
}

TEST(WizardPage, BridgeValuesAreJsonStringsThatCannotCloseTheScript) {
  std::string bridge = bridgeScript("</script><b>&", "abc");
  EXPECT_NE(bridge.find(R"(var HOST_IP = "\u003c/script\u003e\u003cb\u003e\u0026";)"),
            std::string::npos);
  EXPECT_NE(bridgeScript("", "abc").find(R"(var HOST_IP = "";)"), std::string::npos);
  EXPECT_EQ(bridge.rfind("<script>\n", 0), 0u);
  EXPECT_TRUE(bridge.ends_with("\n</script>"));
}

// This computer's addresses go to the page as one JSON object that cannot close the script.
TEST(WizardPage, TheAddressesAreJsonThatCannotCloseTheScript) {
  LocalAddresses addresses;
  addresses.ranked.push_back({"192.168.1.20", 24, "</script><b>&", AdapterKind::wired, true, 0});
  addresses.ranked.push_back({"10.8.0.2", 24, "WireGuard", AdapterKind::tunnel, false, 0});
  addresses.tunnelHoldsDefaultRoute = true;
  std::string bridge = bridgeScript("192.168.1.20", "abc", addresses);
  EXPECT_NE(bridge.find(R"(var ADDRESSES = {"addresses":[{"ip":"192.168.1.20",)"
                        R"("adapter":"\u003c/script\u003e\u003cb\u003e\u0026","kind":"wired"},)"
                        R"({"ip":"10.8.0.2","adapter":"WireGuard","kind":"tunnel"}],)"
                        R"("vpnHoldsDefaultRoute":true};)"),
            std::string::npos)
      << bridge;
  EXPECT_NE(bridgeScript("", "abc").find(
                R"(var ADDRESSES = {"addresses":[],"vpnHoldsDefaultRoute":false};)"),
            std::string::npos);
}

TEST(WizardPage, PhoneSentencesBecomeComputerSentencesEverywhere) {
  std::string stored =
      "Bu cihaz ve TV aynı Wi-Fi ağında olsun, TV açık ve bu cihazla aynı Wi-Fi'da mı? "
      "Bu sayılar, bu cihazın ev ağındaki adresidir. Bu cihaz ve TV aynı Wi-Fi ağında olsun";
  EXPECT_EQ(buildWizardPage(stored, "", ""),
            "Bu bilgisayar ve TV aynı ağda olsun (Wi-Fi ya da kablo), TV açık ve bu bilgisayarla "
            "aynı ağda mı? Bu sayılar, bu bilgisayarın ev ağındaki adresidir. Bu bilgisayar ve TV "
            "aynı ağda olsun (Wi-Fi ya da kablo)");
}

// The served page speaks of this computer only while every sentence the server replaces still
// stands in the page word for word; one edited in the page alone would reach the user as the
// phone's wording.
TEST(WizardPage, EveryReplacedSentenceStandsInTheStoredPage) {
  const auto stored = embeddedFile("guide.html");
  ASSERT_TRUE(stored);
  const std::string served = buildWizardPage(*stored, "192.168.1.20", "00ff");
  for (const auto& [phone, computer] : desktopWording()) {
    EXPECT_NE(stored->find(phone), std::string_view::npos) << "missing from the page: " << phone;
    EXPECT_EQ(served.find(phone), std::string::npos) << phone;
    EXPECT_NE(served.find(computer), std::string::npos) << computer;
  }
  // No other text of the served page speaks of "this device" or of the phone's Wi-Fi only, and
  // none says "bunu": a pronoun that a replaced sentence beside it would leave pointing at words
  // that are gone (the found screen's sign-in sentences are replaced together for this reason).
  for (const auto* phoneWord :
       {"cihaz", "Cihaz", "Wi-Fi ağında", "Wi-Fi'da", "Wi-Fi ağına", "bunu", "Bunu"}) {
    const auto at = served.find(phoneWord);
    EXPECT_EQ(at, std::string::npos) << served.substr(at == std::string::npos ? 0 : at, 80);
  }
}

// Each inline script is allowed by its own digest (as Chromium computes it over the UTF-8 text
// between the tags), nothing else runs, and no other page may frame this one.
TEST(WizardPage, ContentPolicyAllowsExactlyThePagesOwnScripts) {
  const std::string policy =
      pageContentPolicy("<p>x</p><script>one()</script><script>\nvar x = \"ü\";\n</script>");
  EXPECT_EQ(policy,
            "default-src 'none'; script-src 'sha256-HR7iaask9daLMRRskMI++QeJtjWDOjyPA6lGzYGzKW4=' "
            "'sha256-YtrJu8YOVkRqJ5K3/uHxlXGH8oBUdbXOflD4iQ1gGm0='; style-src 'unsafe-inline'; "
            "img-src 'self'; font-src 'self'; connect-src 'self'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
  EXPECT_NE(pageContentPolicy("<p>no script</p>").find("script-src 'none';"), std::string::npos);
}

}  // namespace
}  // namespace kivano
