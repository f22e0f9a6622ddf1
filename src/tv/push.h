// Copying a file to the TV through the SDB file service "sync:" on a connection after the
// handshake: the whole request is built in memory, sent in WRTE packets of at most the block
// size, each acknowledged before the next, and the TV's verdict is read at the end. The caller
// sets the deadline and closes the connection.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string_view>

#include "base/records.h"
#include "base/result.h"
#include "tv/link.h"

namespace kivano {

// Progress (the "push" band of kInstallStages) goes to `progress` after every acknowledged packet
// when given.
boost::asio::awaitable<Result<void>> pushFileSync(SdbConnection& connection, std::uint32_t localId,
                                                  std::string_view remotePath,
                                                  std::string_view file, std::uint32_t blockSize,
                                                  const ProgressFn& progress);

}  // namespace kivano
