#include "wizard/page.h"

#include <gtest/gtest.h>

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

TEST(WizardPage, PhoneSentencesBecomeComputerSentencesEverywhere) {
  std::string stored =
      "Bu cihaz ve TV aynı Wi-Fi ağında olsun, TV açık ve bu cihazla aynı Wi-Fi'da mı? "
      "Şimdi Samsung hesabınızla giriş yapacaksınız. Bu cihaz ve TV aynı Wi-Fi ağında olsun";
  EXPECT_EQ(
      buildWizardPage(stored, "", ""),
      "Bu bilgisayar ve TV aynı ağda olsun (Wi-Fi ya da kablo), TV açık ve bu bilgisayarla aynı "
      "ağda mı? Şimdi tarayıcınızda Samsung giriş sayfası açılacak; Samsung hesabınızla giriş "
      "yapın, sonra bu sekmeye dönün. Bu bilgisayar ve TV aynı ağda olsun (Wi-Fi ya da kablo)");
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
