// SDB over one open TCP connection to a TV: single packets, the CNXN handshake, running one
// service as a stream and collecting its output, and waiting for the TV to accept a stream.
// None of these sets a deadline or closes the connection: the caller sets a deadline
// (SdbConnection::expires_after) before calling and closes the connection on every way out. Each
// operation is meant to be awaited directly by the task that owns the connection.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tv/packet.h"

namespace kivano {

// A TCP connection to a TV that remembers how it ended. Once a read or write has failed (the TV
// ended its side, the deadline passed, the connection broke, or a packet put the reader out of
// step), every later read and write fails at once with that same error and the socket is not
// read again: after an end of stream Asio waits for a readiness event that a TV which only
// half-closed never sends, so a second read would sit until the deadline. The stream is its own:
// every read and write goes through readExactly and writeAll, which keep that rule.
class SdbConnection {
 public:
  // Takes over a connected stream. Small packets that wait for an answer must not wait for the
  // previous one's acknowledgement, so Nagle's delay is turned off.
  explicit SdbConnection(boost::beast::tcp_stream&& stream);

  // The deadline for every read and write from now on.
  void expires_after(std::chrono::steady_clock::duration timeout) {
    stream_.expires_after(timeout);
  }
  // Our end of the connection, whose address is the one the TV sees.
  const boost::asio::ip::tcp::socket& socket() const { return stream_.socket(); }

  // Reads exactly buffer-size bytes. A connection that ends after some but not all of them gives
  // a short-read error; one that ends before the first byte gives the transport's end of stream.
  boost::asio::awaitable<Result<void>> readExactly(boost::asio::mutable_buffer buffer);
  // Writes the pieces in order, in one gathered write.
  boost::asio::awaitable<Result<void>> writeAll(std::span<const boost::asio::const_buffer> pieces);

  // The error that ended the connection, or none while it is usable.
  const std::optional<Error>& ended() const { return ended_; }
  // Keeps the first error that ended the connection.
  void end(const Error& error) {
    if (!ended_) ended_ = error;
  }

 private:
  boost::beast::tcp_stream stream_;
  std::optional<Error> ended_;
};

// Error texts of the packet layer; they reach the user unchanged.
inline constexpr std::string_view kNoHandshakeAnswer = "TV SDB el sıkışmasına (CNXN) yanıt vermedi";
inline constexpr std::string_view kStreamClosedEarly = "TV SDB akışını beklenmedik şekilde kapattı";

// Writes one packet, header and payload in a single write. Fails at once on an ended connection.
boost::asio::awaitable<Result<void>> sendPacket(SdbConnection& connection, std::uint32_t cmd,
                                                std::uint32_t arg0, std::uint32_t arg1,
                                                std::string_view payload);

// Reads exactly one packet: the header, then its payload. No read-ahead. Fails at once on an
// ended connection; a failed read, or a payload length beyond the limit, ends it.
boost::asio::awaitable<Result<Packet>> readPacket(SdbConnection& connection);

// Sends the system's CNXN and returns the TV's CNXN answer, dropping up to seven other packets.
boost::asio::awaitable<Result<Packet>> handshake(SdbConnection& connection);

// The most output one stream may bring. Identification answers are tens of bytes and installer
// logs a few kilobytes; a device that sends more is broken or hostile.
inline constexpr std::size_t kShortAnswerLimit = 64 * 1024;
inline constexpr std::size_t kInstallerOutputLimit = 1024 * 1024;

// Called with all output of the stream gathered so far after each acknowledged piece.
using OutputFn = std::function<void(const std::string& outputSoFar)>;

struct ServiceOutput {
  std::string output;  // everything the service wrote, also when an error cut it short
  std::optional<Error> error;
};

// Opens `service` on stream `localId`, acknowledges and gathers its output until the TV closes
// the stream, and answers the TV's CLSE with one of its own. A piece that would take the output
// beyond `outputLimit` fails the stream: it is neither kept nor acknowledged, and the stream is
// closed.
boost::asio::awaitable<ServiceOutput> runService(SdbConnection& connection, std::uint32_t localId,
                                                 std::string_view service,
                                                 const OutputFn& onOutput = {},
                                                 std::size_t outputLimit = kShortAnswerLimit);

// Waits for the TV's OKAY on stream `localId` and returns the TV's id for the stream.
boost::asio::awaitable<Result<std::uint32_t>> waitForOkay(SdbConnection& connection,
                                                          std::uint32_t localId);

}  // namespace kivano
