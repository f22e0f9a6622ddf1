// One look at a TV's address: the quiet identification on its SDB port and its information
// service side by side, judged into the TV's state (what the watch takes every 2 s); the
// information read beside an SDB step, which a connect uses too; and the judgement of what an
// address's two ports said, the one the scan, the watch and the connect share.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"
#include "platform/handover.h"
#include "tv/identify.h"
#include "tv/info_service.h"
#include "tv/tv_state.h"

namespace kivano {

// The information service read beside an SDB step, started at once. Once the step identified
// the TV its name is a nicety: what came in within a moment is taken. Otherwise the information
// is what tells why, and all of it is waited for (two attempts at most).
class InfoBeside {
 public:
  InfoBeside(const boost::asio::any_io_executor& executor, std::string address);
  boost::asio::awaitable<std::optional<InfoReading>> after(bool identified);

 private:
  std::shared_ptr<Handover<InfoReading>> reading_;
};

struct TvLook {
  TvState state = TvState::absent;
  std::optional<DiscoveredTV> tv;  // when ready
  std::optional<TvInfo> info;      // what the TV said of itself, where it did
  std::string localIp;             // this computer's address on the SDB connection, once connected
  std::string summary;             // what each port did, for the log
};

// Looks at the TV at `address` once; `ownAddresses` are this computer's addresses.
boost::asio::awaitable<TvLook> lookAtTV(std::string address, std::vector<std::string> ownAddresses);

// The TV's state from its SDB port's identification and what its information service said (none:
// it said nothing in time); `ownAddresses` are this computer's addresses.
TvState judgeTV(const Identification& sdb, const std::optional<InfoReading>& information,
                const std::vector<std::string>& ownAddresses);

}  // namespace kivano
