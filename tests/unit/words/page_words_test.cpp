// The words the server shares with the page: each button label a sentence names is the page's
// own label, and the restart instruction is the one the page gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.h"
#include "words/connect_failure.h"
#include "words/desktop_wording.h"
#include "words/install_failure.h"
#include "words/labels.h"
#include "words/next_steps.h"
#include "words/sign_in_pages.h"

namespace kivano {
namespace {

std::string storedPage() {
  const auto page = embeddedFile("guide.html");
  return page ? std::string(*page) : std::string();
}

// The page's "kivano-labels" data block, where its script reads the labels of the buttons that
// the server's sentences name.
TEST(PageWords, EveryLabelASentenceNamesIsThePagesOwn) {
  const std::string page = storedPage();
  ASSERT_FALSE(page.empty());
  constexpr std::string_view kOpen = R"(<script type="application/json" id="kivano-labels">)";
  const auto open = page.find(kOpen);
  ASSERT_NE(open, std::string::npos) << "the page has no kivano-labels block";
  const auto body = open + kOpen.size();
  const auto close = page.find("</script>", body);
  ASSERT_NE(close, std::string::npos);
  boost::system::error_code ec;
  const boost::json::value block = boost::json::parse(page.substr(body, close - body), ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(block.is_object());
  for (const PageLabel& label : kPageLabels) {
    const auto* onPage = block.as_object().if_contains(label.key);
    ASSERT_NE(onPage, nullptr) << "no label " << label.key << " on the page";
    ASSERT_TRUE(onPage->is_string()) << label.key;
    EXPECT_EQ(std::string_view(onPage->as_string()), label.label) << label.key;
  }
}

// The page may write the instruction as several string literals joined by "+"; joined, they hold
// the server's words exactly.
TEST(PageWords, ThePageRestartsTheTVInTheServersWords) {
  const std::string page = storedPage();
  ASSERT_FALSE(page.empty());
  const std::string joined = std::regex_replace(page, std::regex(R"("\s*\+\s*")"), "");
  EXPECT_NE(joined.find(kRestartHow), std::string::npos) << kRestartHow;
}

// The words between “ and ” where a sentence goes on with " düğme…" (düğmesine, düğmesiyle).
std::vector<std::string> namedButtons(std::string_view text) {
  constexpr std::string_view kOpen = "“", kClose = "”", kButton = " düğme";
  std::vector<std::string> named;
  for (auto open = text.find(kOpen); open != std::string_view::npos;
       open = text.find(kOpen, open + kOpen.size())) {
    const auto label = open + kOpen.size();
    const auto close = text.find(kClose, label);
    if (close == std::string_view::npos) break;
    if (text.substr(close + kClose.size()).starts_with(kButton)) {
      named.emplace_back(text.substr(label, close - label));
    }
  }
  return named;
}

// A sentence that names a button names it by a label of kPageLabels, which the page holds.
TEST(PageWords, EveryButtonASentenceNamesIsALabel) {
  std::vector<std::string> texts = {
      signInPages().signedIn.text,
      signInPages().waiting.text,
      signInPages().stopped.text,
      explainEarlyFailure(EarlyFailure::certificateService, Error{"", ErrorCause::notAuthorized})
          .explanation,
      explainUnexpectedFailure().explanation,
  };
  for (auto cause : {ErrorCause::refused, ErrorCause::closed, ErrorCause::unknown}) {
    texts.push_back(explainConnectFailure(cause, "192.168.1.10").explanation);
  }
  for (auto state :
       {TvState::devModeOff, TvState::notActive, TvState::wrongHost, TvState::unknown}) {
    texts.push_back(explainTvState(state, "Salon TV", "192.168.1.10", ""));
  }
  for (const auto& [phone, computer] : desktopWording()) texts.push_back(computer);

  std::size_t named = 0;
  for (const std::string& text : texts) {
    for (const std::string& button : namedButtons(text)) {
      ++named;
      EXPECT_TRUE(std::any_of(kPageLabels.begin(), kPageLabels.end(),
                              [&](const PageLabel& label) { return label.label == button; }))
          << "“" << button << "” is no label the page holds, in: " << text;
    }
  }
  EXPECT_GT(named, 0u) << "the texts name no button at all: the search itself is wrong";
}

}  // namespace
}  // namespace kivano
