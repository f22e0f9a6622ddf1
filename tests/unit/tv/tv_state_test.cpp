/*
 * Checks the verdict on a TV, drawn from three inputs: what was seen on the SDB port, what the
 * set's information request gave, and this computer's own addresses. An SDB answer settles the
 * state at once; only when the port is closed do the developer mode hints decide.
 */
#include "tv/tv_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kivano {
namespace {

TvInfo samsung(DeveloperMode mode, std::string developerIP) {
  TvInfo info;
  info.name = "Salon TV";
  info.samsungTV = true;
  info.developerMode = mode;
  info.developerIP = std::move(developerIP);
  return info;
}

TEST(TvState, JudgedFromTheSdbPortAndTheTVsHints) {
  const std::vector<std::string> own = {"192.168.1.20", "10.8.0.2"};
  // Its developer fields match this computer on purpose, so only the missing samsungTV mark can
  // lead to absent.
  TvInfo router;  // answers on 8001 but is no Samsung TV
  router.developerMode = DeveloperMode::on;
  router.developerIP = "192.168.1.20";
  struct Case {
    const char* name;
    SdbSeen sdb;
    InfoSeen seen;
    TvState state;
  } cases[] = {
      // SDB is the fact, whatever the hints say.
      {"identified, hint off",
       SdbSeen::identified,
       {samsung(DeveloperMode::off, "")},
       TvState::ready},
      {"identified, no information", SdbSeen::identified, {}, TvState::ready},
      {"dropped, hint on for us",
       SdbSeen::dropped,
       {samsung(DeveloperMode::on, "192.168.1.20")},
       TvState::wrongHost},
      {"dropped, no information", SdbSeen::dropped, {}, TvState::wrongHost},
      // A closed SDB port explained by the hints.
      {"on for this computer",
       SdbSeen::closed,
       {samsung(DeveloperMode::on, "192.168.1.20")},
       TvState::notActive},
      {"on for another address of this computer",
       SdbSeen::closed,
       {samsung(DeveloperMode::on, "10.8.0.2")},
       TvState::notActive},
      {"on for another computer",
       SdbSeen::closed,
       {samsung(DeveloperMode::on, "192.168.1.99")},
       TvState::wrongHost},
      {"off", SdbSeen::closed, {samsung(DeveloperMode::off, "192.168.1.20")}, TvState::devModeOff},
      {"on with 0.0.0.0",
       SdbSeen::closed,
       {samsung(DeveloperMode::on, "0.0.0.0")},
       TvState::devModeOff},
      {"on without an address",
       SdbSeen::closed,
       {samsung(DeveloperMode::on, "")},
       TvState::devModeOff},
      {"no developer fields",
       SdbSeen::closed,
       {samsung(DeveloperMode::unknown, "")},
       TvState::unknown},
      {"refused this computer (401, 404)", SdbSeen::closed, {std::nullopt, true}, TvState::unknown},
      // Nothing of a TV.
      {"not a Samsung TV", SdbSeen::closed, {router}, TvState::absent},
      {"nothing answered", SdbSeen::closed, {}, TvState::absent},
  };
  // With the port closed, the mode is weighed before the address: "off" gives devModeOff even
  // though this computer's address is set. A refused request carries no information but still
  // shows that something answered, hence unknown and not absent.
  for (const auto& c : cases) {
    EXPECT_EQ(stateName(judgeTvState(c.sdb, c.seen, own)), stateName(c.state)) << c.name;
  }
}

}  // namespace
}  // namespace kivano
