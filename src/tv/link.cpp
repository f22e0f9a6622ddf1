/*
 * Exchanges SDB packets with a TV over one TCP stream and runs services on numbered streams inside
 * it. Packets pass through readExactly and writeAll, which record a failure in the connection;
 * from then on both return that error without touching the socket. The handshake has to come
 * before any service is opened. runService and waitForOkay each read the connection themselves and
 * drop packets for other stream ids, so two of them must not run at once on one connection.
 */
#include "tv/link.h"

#include <array>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>

#include "platform/await.h"
#include "platform/transport_error.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
constexpr int kHandshakePacketLimit = 8;

// The service name travels with a closing zero byte that counts as payload: "shell:ls" is sent as
// 9 bytes.
std::string serviceRequest(std::string_view service) {
  std::string payload(service);
  payload.push_back('\0');
  return payload;
}

}  // namespace

SdbConnection::SdbConnection(boost::beast::tcp_stream&& stream) : stream_(std::move(stream)) {
  // Small packets such as OKAY go out at once instead of waiting to be merged. A failure to set
  // this costs only speed, so it is ignored.
  boost::system::error_code ignored;
  stream_.socket().set_option(asio::ip::tcp::no_delay(true), ignored);
}

asio::awaitable<Result<void>> SdbConnection::readExactly(asio::mutable_buffer buffer) {
  if (ended_) co_return *ended_;
  auto [ec, n] = co_await asio::async_read(stream_, buffer, kAwait);
  // An end of stream in the middle of the buffer gets its own message, such as 40 of 100 bytes;
  // one before the first byte goes through transportError like other failures.
  if (ec == asio::error::eof && n > 0) {
    end(Error{"unexpected end of stream after " + std::to_string(n) + " of " +
                  std::to_string(buffer.size()) + " bytes",
              ErrorCause::closed});
  } else if (ec) {
    end(transportError(ec));
  }
  // Tests ended_ rather than ec, so a connection that was ended while the read was suspended
  // counts as failed too.
  if (ended_) co_return *ended_;
  co_return Result<void>{};
}

asio::awaitable<Result<void>> SdbConnection::writeAll(std::span<const asio::const_buffer> pieces) {
  if (ended_) co_return *ended_;
  auto [ec, n] = co_await asio::async_write(stream_, pieces, kAwait);
  if (ec) {
    // Part of a packet may already be out, and the TV would take the next header for the rest of
    // it, so the connection cannot be used further.
    end(transportError(ec));
    co_return *ended_;
  }
  co_return Result<void>{};
}

asio::awaitable<Result<void>> sendPacket(SdbConnection& connection, std::uint32_t cmd,
                                         std::uint32_t arg0, std::uint32_t arg1,
                                         std::string_view payload) {
  // Header and payload go out together in one gathered write; the payload is not copied.
  const auto header = encodeHeader(cmd, arg0, arg1, payload);
  // These buffers only point at the local header and the caller's payload; both must stay alive
  // until the write completes.
  const std::array<asio::const_buffer, 2> packet = {asio::buffer(header), asio::buffer(payload)};
  const std::span<const asio::const_buffer> pieces(packet);
  auto sent = co_await connection.writeAll(pieces);
  co_return sent;
}

asio::awaitable<Result<Packet>> readPacket(SdbConnection& connection) {
  std::array<unsigned char, kHeaderSize> header;
  if (auto read = co_await connection.readExactly(asio::buffer(header)); !read) {
    co_return read.error();
  }
  const PacketHeader fields = decodeHeader(header);
  // An oversized payload is left unread: the connection is out of step from here on.
  if (fields.length > kMaxPayloadFromTV) {
    // The length is checked before the string below is allocated, so the TV cannot make this side
    // reserve more than kMaxPayloadFromTV bytes.
    connection.end(Error{"geçersiz SDB paket boyutu: " + std::to_string(fields.length)});
    co_return *connection.ended();
  }
  Packet packet{fields.cmd, fields.arg0, fields.arg1, std::string(fields.length, '\0')};
  if (fields.length > 0) {
    if (auto read = co_await connection.readExactly(asio::buffer(packet.payload)); !read) {
      co_return read.error();
    }
  }
  co_return packet;
}

asio::awaitable<Result<Packet>> handshake(SdbConnection& connection) {
  if (auto sent =
          co_await sendPacket(connection, kCNXN, kProtocolVersion, kHostMaxPayload, kHostBanner);
      !sent) {
    co_return sent.error();
  }
  // A TV that asks for authentication gets no answer; its packets count toward the limit.
  for (int received = 0; received < kHandshakePacketLimit; ++received) {
    // A CNXN that comes as the eighth packet is still accepted. A silent TV is not covered by the
    // count: the read waits until the connection's deadline.
    auto packet = co_await readPacket(connection);
    if (!packet) co_return packet.error();
    if (packet->cmd == kCNXN) co_return std::move(packet).value();
  }
  co_return Error{std::string(kNoHandshakeAnswer), ErrorCause::noHandshake};
}

// Output gathered before a failure is returned along with the error.
asio::awaitable<ServiceOutput> runService(SdbConnection& connection, std::uint32_t localId,
                                          std::string_view service, const OutputFn& onOutput,
                                          std::size_t outputLimit) {
  ServiceOutput result;
  if (auto sent = co_await sendPacket(connection, kOPEN, localId, 0, serviceRequest(service));
      !sent) {
    result.error = sent.error();
    co_return result;
  }
  // The TV's OKAY for the OPEN is not waited for; it is ignored below with other strays.
  for (;;) {
    auto packet = co_await readPacket(connection);
    if (!packet) {
      result.error = packet.error();
      co_return result;
    }
    // In the TV's packets arg1 is our stream id and arg0 the TV's own, so the replies below carry
    // them the other way round.
    if (packet->arg1 != localId) continue;
    if (packet->cmd == kWRTE) {
      // The output never exceeds the limit, so the subtraction cannot wrap. With a limit of 100
      // and 90 bytes held, a payload of 10 is taken and one of 11 ends the stream.
      if (packet->payload.size() > outputLimit - result.output.size()) {
        // A device that never stops talking: end the stream rather than hold all it sends.
        (void)co_await sendPacket(connection, kCLSE, localId, packet->arg0, {});
        result.error = Error{"TV SDB akışında sınırı aşan miktarda veri gönderdi (en fazla " +
                             std::to_string(outputLimit) + " bayt)"};
        co_return result;
      }
      result.output += packet->payload;
      // The sender of a WRTE waits for this OKAY before its next one. It goes out before the
      // callback runs, so a slow callback does not hold it up.
      if (auto ack = co_await sendPacket(connection, kOKAY, localId, packet->arg0, {}); !ack) {
        result.error = ack.error();
        co_return result;
      }
      if (onOutput) onOutput(result.output);
    } else if (packet->cmd == kCLSE) {
      // The stream is over whether or not our CLSE gets out.
      (void)co_await sendPacket(connection, kCLSE, localId, packet->arg0, {});
      // A TV that closes the stream without running the service looks like one whose service
      // printed nothing: empty output and no error.
      co_return result;
    }
  }
}

// Returns the TV's id for the stream, which later packets to that stream need as arg1. Other
// packets, even a WRTE on this stream, are dropped without a reply.
asio::awaitable<Result<std::uint32_t>> waitForOkay(SdbConnection& connection,
                                                   std::uint32_t localId) {
  for (;;) {
    auto packet = co_await readPacket(connection);
    if (!packet) co_return packet.error();
    if (packet->arg1 != localId) continue;
    if (packet->cmd == kOKAY) co_return packet->arg0;
    // Only the stream failed here; the connection is not marked as ended.
    if (packet->cmd == kCLSE) co_return Error{std::string(kStreamClosedEarly)};
  }
}

}  // namespace kivano
