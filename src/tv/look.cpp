#include "tv/look.h"

#include <boost/asio/this_coro.hpp>
#include <chrono>

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// After an identification the name may come in a moment later; nobody waits longer for it.
constexpr std::chrono::milliseconds kNameGrace = 300ms;
// Two attempts (8001, then 8002) and a little slack for a name lookup.
constexpr std::chrono::milliseconds kWholeReading = 2 * kInfoAttemptTime + 1s;

}  // namespace

InfoBeside::InfoBeside(const asio::any_io_executor& executor, std::string address)
    : reading_(startHandover<InfoReading>(
          executor, [address = std::move(address)] { return readTvInfo(address); })) {}

asio::awaitable<std::optional<InfoReading>> InfoBeside::after(bool identified) {
  // A named value: g++ 12 destroys a temporary argument of an awaited call twice.
  Error late{"the information service did not answer in time"};
  Result<InfoReading> reading =
      co_await reading_->take(Clock::now() + (identified ? kNameGrace : kWholeReading), late);
  std::optional<InfoReading> taken;
  if (reading) taken.emplace(std::move(reading).value());
  co_return taken;
}

TvState judgeTV(const Identification& sdb, const std::optional<InfoReading>& information,
                const std::vector<std::string>& ownAddresses) {
  InfoSeen seen;
  if (information) seen = {information->info, information->denied()};
  return judgeTvState(sdbSeen(sdb), seen, ownAddresses);
}

namespace {

std::string_view sdbWords(SdbSeen sdb) {
  if (sdb == SdbSeen::identified) return "SDB identified";
  return sdb == SdbSeen::dropped ? "SDB dropped the handshake" : "SDB closed";
}

// What the two ports said, judged.
TvLook judgeLook(Identification probe, const std::optional<InfoReading>& reading,
                 const std::vector<std::string>& ownAddresses) {
  TvLook look;
  look.localIp = probe.localIp;
  look.state = judgeTV(probe, reading, ownAddresses);
  if (reading) look.info = reading->info;
  if (probe.tv) {
    look.tv = std::move(probe.tv).value();
    if (look.info) takeNames(*look.tv, *look.info);
  }
  look.summary = std::string(sdbWords(sdbSeen(probe))) + ", " +
                 (reading ? reading->summary : std::string("information late"));
  return look;
}

}  // namespace

asio::awaitable<TvLook> lookAtTV(std::string address, std::vector<std::string> ownAddresses) {
  InfoBeside information(co_await asio::this_coro::executor, address);
  Identification probe = co_await probeTV(address, kProbeDialTimeout);
  std::optional<InfoReading> reading = co_await information.after(probe.tv.ok());
  co_return judgeLook(std::move(probe), reading, ownAddresses);
}

}  // namespace kivano
