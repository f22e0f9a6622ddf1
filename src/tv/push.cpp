#include "tv/push.h"

#include <algorithm>
#include <chrono>

#include "base/progress_scale.h"
#include "tv/streams.h"
#include "tv/sync_request.h"

namespace kivano {
namespace {

namespace asio = boost::asio;

std::uint32_t secondsSinceEpoch() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// The TV's answer after the request: "OKAY" (or a closed stream) means the file arrived;
// "FAIL", four length bytes and a message means it was refused.
std::optional<Error> verdictError(std::string_view answer) {
  if (!answer.starts_with("FAIL")) return std::nullopt;
  const std::string detail = answer.size() > 8 ? std::string(answer.substr(8))
                                               : std::string("Bilinmeyen dosya aktarım hatası");
  return Error{"TV dosya aktarımını reddetti: " + detail};
}

}  // namespace

asio::awaitable<Result<void>> pushFileSync(SdbConnection& connection, std::uint32_t localId,
                                           std::string_view remotePath, std::string_view file,
                                           std::uint32_t blockSize, const ProgressFn& progress) {
  // Open the stream and learn the TV's id for it.
  std::string open(kSyncService);
  open.push_back('\0');
  if (auto sent = co_await sendPacket(connection, kOPEN, localId, 0, open); !sent) {
    co_return sent.error();
  }
  auto accepted = co_await waitForOkay(connection, localId);
  if (!accepted) co_return accepted.error();
  const std::uint32_t remoteId = accepted.value();

  // Send the request in pieces, one unacknowledged packet at most.
  const std::string request = buildSyncRequest(remotePath, file, secondsSinceEpoch());
  const std::string_view pending(request);
  blockSize = std::max<std::uint32_t>(blockSize, 1);
  for (std::size_t sent = 0; sent < pending.size();) {
    std::string_view piece = pending.substr(sent, blockSize);
    if (auto wrote = co_await sendPacket(connection, kWRTE, localId, remoteId, piece); !wrote) {
      co_return wrote.error();
    }
    if (auto acked = co_await waitForOkay(connection, localId); !acked) co_return acked.error();
    sent += piece.size();
    if (progress) {
      reportProgress(progress, InstallStage::push, pushPercent(sent, pending.size()),
                     "TV'ye dosya aktarılıyor...");
    }
  }

  // Read the TV's verdict.
  for (;;) {
    auto packet = co_await readPacket(connection);
    if (!packet) co_return packet.error();
    if (packet->arg1 != localId) continue;
    if (packet->cmd == kCLSE) break;
    if (packet->cmd != kWRTE) continue;
    (void)co_await sendPacket(connection, kOKAY, localId, remoteId, {});
    if (packet->payload.size() < 4) break;
    if (auto refused = verdictError(packet->payload)) co_return *refused;
    break;
  }

  // Close the stream.
  if (auto closed = co_await sendPacket(connection, kCLSE, localId, remoteId, {}); !closed) {
    co_return closed.error();
  }
  co_return Result<void>{};
}

}  // namespace kivano
