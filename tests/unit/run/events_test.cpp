// The page's events as the one serialiser writes them, and their shapes as the page tests know
// them (tests/browser/event-shapes.json).
#include "run/events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "base/json_text.h"
#include "run/event_value.h"
#include "support/test_paths.h"

namespace kivano {
namespace {

// A payload is a table (keys in ascending order) in JSON and in the log's "%v" form; a record
// inside it keeps its declared order, a described base's members included, and an optional
// member that is not there is not written at all.
TEST(EventValue, PayloadsAreSortedRecordsDeclaredAndAbsentOptionalsLeftOut) {
  const events::Tv salon{.ip = "10.0.0.5",
                         .banner = "Salon",
                         .duid = "D1",
                         .localIp = "10.0.0.2",
                         .name = "Salon TV",
                         .modelName = "UE55",
                         .modelYear = "2021",
                         .platformVersion = "6.0"};
  struct Case {
    const char* name;
    Value payload;
    std::string json, text;
  } cases[] = {
      {"a TV that is not ready",
       payloadOf(events::TvState{.ip = "10.0.0.5", .state = "notActive", .name = "Salon TV"}),
       R"({"developerIP":"","ip":"10.0.0.5","localIp":"","modelName":"","modelYear":"",)"
       R"("name":"Salon TV","platformVersion":"","state":"notActive","tooOld":false})",
       "map[developerIP: ip:10.0.0.5 localIp: modelName: modelYear: name:Salon TV "
       "platformVersion: state:notActive tooOld:false]"},
      {"a TV that became ready",
       payloadOf(events::TvState{.ip = "10.0.0.5", .state = "ready", .banner = "", .duid = "D1"}),
       R"({"banner":"","developerIP":"","duid":"D1","ip":"10.0.0.5","localIp":"",)"
       R"("modelName":"","modelYear":"","name":"","platformVersion":"","state":"ready",)"
       R"("tooOld":false})",
       "map[banner: developerIP: duid:D1 ip:10.0.0.5 localIp: modelName: modelYear: name: "
       "platformVersion: state:ready tooOld:false]"},
      {"a connected TV", payloadOf(events::TvConnected{salon}),
       R"({"banner":"Salon","duid":"D1","ip":"10.0.0.5","localIp":"10.0.0.2","modelName":"UE55",)"
       R"("modelYear":"2021","name":"Salon TV","ok":true,"platformVersion":"6.0","tooOld":false})",
       "map[banner:Salon duid:D1 ip:10.0.0.5 localIp:10.0.0.2 modelName:UE55 modelYear:2021 "
       "name:Salon TV ok:true platformVersion:6.0 tooOld:false]"},
      {"a scan", payloadOf(events::ScanResult{.localIp = "10.0.0.2", .tvs = {salon}}),
       R"({"addresses":[],"localIp":"10.0.0.2","notReady":[],"tvs":[{"ip":"10.0.0.5",)"
       R"("banner":"Salon","duid":"D1","localIp":"10.0.0.2","name":"Salon TV",)"
       R"("modelName":"UE55","modelYear":"2021","platformVersion":"6.0","tooOld":false}],)"
       R"("unidentified":[]})",
       "map[addresses:[] localIp:10.0.0.2 notReady:[] "
       "tvs:[{10.0.0.5 Salon D1 10.0.0.2 Salon TV UE55 2021 6.0 false}] unidentified:[]]"},
      {"an install's progress", payloadOf(events::InstallProgress{"push", 52, "Paket <gidiyor>"}),
       R"({"message":"Paket \u003cgidiyor\u003e","percent":52,"stage":"push"})",
       "map[message:Paket <gidiyor> percent:52 stage:push]"},
      {"the bridge's own event", payloadOf(events::SessionExpired{}), "{}", "map[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toJson(c.payload), c.json) << c.name;
    EXPECT_EQ(toText(c.payload), c.text) << c.name;
  }
}

// --- shapes ------------------------------------------------------------------------------------

const Map& table(const Value& value) {
  return std::get<Map>(value.data());
}

// Both forms of one event together: every member either can carry.
void mergeShape(Map& into, const Map& shape) {
  for (const auto& [key, members] : shape) {
    auto [at, added] = into.try_emplace(key, members);
    if (!added) {
      Map merged = table(at->second);
      mergeShape(merged, table(members));
      at->second = std::move(merged);
    }
  }
}

Map pageEventShapes() {
  Map shapes;
  boost::mp11::mp_for_each<events::PageEvents>([&](auto event) {
    using E = decltype(event);
    auto [at, added] = shapes.try_emplace(std::string(E::kName), Map{});
    Map merged = table(at->second);
    mergeShape(merged, shapeOf<E>());
    at->second = std::move(merged);
  });
  return shapes;
}

// Two-space indentation, as JSON.stringify(shapes, null, 2) writes it.
void writeIndented(std::string& out, const Map& shape, std::size_t depth) {
  if (shape.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  const char* separator = "";
  for (const auto& [key, members] : shape) {
    out += separator;
    separator = ",\n";
    out += std::string(2 * (depth + 1), ' ') + jsonQuote(key) + ": ";
    writeIndented(out, table(members), depth + 1);
  }
  out += "\n" + std::string(2 * depth, ' ') + "}";
}

// The page tests check their fake events, and the members the page reads, against the shapes of
// the events the server really sends; the committed file must be these structs' own.
TEST(EventShapes, TheCommittedShapesAreTheEventsOwn) {
  std::string generated;
  writeIndented(generated, pageEventShapes(), 0);
  generated += '\n';
  const auto path = test::sourceDir() / "tests/browser/event-shapes.json";
  if (const char* write = std::getenv("KIVANO_WRITE_EVENT_SHAPES"); write && *write) {
    std::ofstream(path, std::ios::binary) << generated;
  }
  std::ostringstream committed;
  committed << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(committed.str(), generated)
      << path.string() << " differs from the events in src/run/events.h; write it anew with "
      << "KIVANO_WRITE_EVENT_SHAPES=1 build/tests/kivano_unit_run --gtest_filter='EventShapes.*'";
}

}  // namespace
}  // namespace kivano
