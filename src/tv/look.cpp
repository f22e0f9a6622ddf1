#include "tv/look.h"

#include <boost/asio/this_coro.hpp>
#include <chrono>

#include "tv/identify.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kIdentifyDialTimeout = 2s;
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

SdbSeen sdbSeen(bool identified, bool connected, ErrorCause cause) {
  if (identified) return SdbSeen::identified;
  const bool ended = cause == ErrorCause::closed || cause == ErrorCause::timedOut ||
                     cause == ErrorCause::noHandshake;
  return connected && ended ? SdbSeen::dropped : SdbSeen::closed;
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
  const SdbSeen sdb = probe.tv                ? SdbSeen::identified
                      : probe.handshakeFailed ? SdbSeen::dropped
                                              : SdbSeen::closed;
  InfoSeen seen;
  if (reading) seen = {reading->info, reading->denied()};
  look.state = judgeTvState(sdb, seen, ownAddresses);
  look.info = seen.info;
  if (probe.tv) {
    look.tv = std::move(probe.tv).value();
    if (seen.info) takeNames(*look.tv, *seen.info);
  }
  look.summary = std::string(sdbWords(sdb)) + ", " +
                 (reading ? reading->summary : std::string("information late"));
  return look;
}

}  // namespace

asio::awaitable<TvLook> lookAtTV(std::string address, std::vector<std::string> ownAddresses) {
  InfoBeside information(co_await asio::this_coro::executor, address);
  Identification probe = co_await probeTV(address, kIdentifyDialTimeout);
  std::optional<InfoReading> reading = co_await information.after(probe.tv.ok());
  co_return judgeLook(std::move(probe), reading, ownAddresses);
}

}  // namespace kivano
