// The packet layer against a peer that sends exact bytes: handshake, packet limits, streams.
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include "platform/run_to_end.h"
#include "support/peer_connection.h"
#include "support/scripted_peer.h"
#include "tv/link.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using test::ScriptedPeer;
using test::tvPacket;
using namespace std::chrono_literals;

// One packet the client sent, in a form tests can compare. Each test scripts the peer's bytes,
// runs the client coroutine to its end, then matches packetsIn(peer.received()) against a list of
// these, so a missing, extra or reordered packet fails. Length, checksum and magic have no field
// because packetsIn has already checked them.
struct SentPacket {
  std::string cmd;
  std::uint32_t arg0, arg1;
  std::string payload;
  bool operator==(const SentPacket&) const = default;
};
// gtest finds this by argument-dependent lookup and prints packets with it when a comparison
// fails; without it the report would show raw object bytes.
std::ostream& operator<<(std::ostream& os, const SentPacket& p) {
  return os << p.cmd << "(" << p.arg0 << "," << p.arg1 << ",\"" << p.payload << "\")";
}

// Splits what the system sent into packets, checking each header's length, checksum and magic.
std::vector<SentPacket> packetsIn(const std::string& bytes) {
  // Reads a little-endian word from its highest byte down: 00 00 10 00 gives 0x00100000. The cast
  // stops a byte above 0x7f from sign-extending over the others, and at() throws on a header cut
  // short.
  auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return v;
  };
  std::vector<SentPacket> packets;
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint32_t length = word(at + 12);
    // substr clips at the end of the string, so a payload cut short gives a shorter string here,
    // not an exception.
    std::string payload = bytes.substr(at + 24, length);
    std::uint32_t sum = 0;
    for (char c : payload) sum += static_cast<unsigned char>(c);
    // The checksum is the plain sum of the payload bytes, so "ab" gives 97 + 98 = 195; an empty
    // payload gives 0.
    EXPECT_EQ(word(at + 16), sum);
    EXPECT_EQ(word(at + 20), ~word(at));
    packets.push_back({bytes.substr(at, 4), word(at + 4), word(at + 8), payload});
    // The header is six 4-byte words. This is the loop's only step, and it lands on the next
    // header or at or past the end.
    at += 24 + length;
  }
  return packets;
}

// 24 header bytes and 15 of payload, 39 in all. ReadPacketLimitsAndEnds cuts it at 10 and at 30
// and relies on these sizes.
const std::string kCnxnAnswer = tvPacket("CNXN", 0x01000000, 1048576, "device::Test TV");
// The explicit length 7 keeps the closing NUL, which belongs to the payload; a string built from
// the literal alone would stop before it.
const SentPacket kHostCnxn{"CNXN", 0x00100000, 0x00040000, std::string("host::\0", 7)};

TEST(SdbLink, HandshakeSkipsUpToSevenOtherPackets) {
  std::string reply;
  // Seven packets to skip make the CNXN the eighth one read, the last that handshake still
  // accepts.
  for (int i = 0; i < 7; ++i) reply += tvPacket("AUTH", 1, 0, "token");
  ScriptedPeer peer(reply + kCnxnAnswer);
  auto answer = runToEnd([&]() -> asio::awaitable<Result<Packet>> {
    auto c = co_await test::connectTo(peer.port(), 5s);
    co_return co_await handshake(c);
  }());
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->arg1, 1048576u);
  EXPECT_EQ(answer->payload, "device::Test TV");
  // One packet in all: the skipped AUTH packets get no answer.
  EXPECT_EQ(packetsIn(peer.received()), std::vector<SentPacket>{kHostCnxn});
}

TEST(SdbLink, HandshakeGivesUpAfterEightOtherPacketsWithoutANinthRead) {
  std::string reply;
  for (int i = 0; i < 8; ++i) reply += tvPacket("AUTH", 1, 0, "token");
  ScriptedPeer peer(reply + kCnxnAnswer);
  // Both results come from the same connection. Whatever handshake left unread is what the
  // following readPacket returns, so the second value shows where handshake stopped.
  auto [answer, next] =
      runToEnd([&]() -> asio::awaitable<std::pair<Result<Packet>, Result<Packet>>> {
        auto c = co_await test::connectTo(peer.port(), 5s);
        auto answer = co_await handshake(c);
        co_return std::pair{std::move(answer), co_await readPacket(c)};
      }());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "TV SDB el sıkışmasına (CNXN) yanıt vermedi");
  ASSERT_TRUE(next);  // the CNXN is still unread
  EXPECT_EQ(next->cmd, kCNXN);
}

// Each call has a fresh peer and connection, so one case leaves no bytes for the next. The peer
// closes after its reply, which turns a short reply into an error instead of a wait for more.
Result<Packet> readOnePacket(const std::string& reply) {
  ScriptedPeer peer(reply, /*closeAfterReply=*/true);
  return runToEnd([&]() -> asio::awaitable<Result<Packet>> {
    auto c = co_await test::connectTo(peer.port(), 5s);
    co_return co_await readPacket(c);
  }());
}

TEST(SdbLink, ReadPacketLimitsAndEnds) {
  // 4194304 is 0x400000, the largest payload length accepted; the next case is one byte above it.
  std::string largest = tvPacket("WRTE", 1, 2, std::string(4194304, 'z'));
  auto read = readOnePacket(largest);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->payload.size(), 4194304u);

  std::string oversized = tvPacket("WRTE", 1, 2, "");
  // The length word is at offsets 12 to 15, lowest byte first, so 0x40 at 14 and 0x01 at 12 make
  // 0x400001, or 4194305. No payload follows, yet the error is about the size: the length is
  // refused before any payload is read.
  oversized[14] = 0x40;  // length 0x400001
  oversized[12] = 0x01;
  read = readOnePacket(oversized);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "geçersiz SDB paket boyutu: 4194305");

  std::string wrongWords = tvPacket("OKAY", 7, 8, "");
  // Checksum is at offset 16 and magic at 20. The reader takes the packet despite both being
  // wrong, so it must not start to insist on them.
  wrongWords.replace(16, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");  // bad checksum and magic
  read = readOnePacket(wrongWords);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cmd, kOKAY);
  EXPECT_EQ(read->arg0, 7u);
  EXPECT_TRUE(read->payload.empty());

  // An end before the first byte reads "End of file", unlike the two cuts inside a packet below.
  read = readOnePacket("");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "End of file");

  read = readOnePacket(kCnxnAnswer.substr(0, 10));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "unexpected end of stream after 10 of 24 bytes");

  // 30 bytes are the whole header and 30 - 24 = 6 bytes of the 15-byte payload.
  read = readOnePacket(kCnxnAnswer.substr(0, 30));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "unexpected end of stream after 6 of 15 bytes");
}

TEST(SdbLink, RunServiceGathersAcknowledgesAndClosesItsOwnStream) {
  // In the peer's packets arg0 is its own stream id and arg1 is ours, 5. The id changes from 77 to
  // 78 to 79 so that the replies show which one they were taken from.
  const std::string reply = tvPacket("OKAY", 77, 5, "") + tvPacket("WRTE", 77, 5, "ab") +
                            tvPacket("WRTE", 99, 6, "other stream") +
                            tvPacket("WRTE", 78, 5, "cd") + tvPacket("CLSE", 79, 5, "");
  ScriptedPeer peer(reply);
  std::vector<std::string> seen;
  auto result = runToEnd([&]() -> asio::awaitable<ServiceOutput> {
    auto c = co_await test::connectTo(peer.port(), 5s);
    co_return co_await runService(c, 5, "shell:0 getduid",
                                  [&](const std::string& soFar) { seen.push_back(soFar); });
  }());
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.output, "abcd");
  // The callback gets all the output so far, not just the new piece.
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "abcd"}));
  // Each reply goes to arg0 of the packet it answers. The WRTE for stream 6 is neither gathered
  // nor acknowledged.
  EXPECT_EQ(packetsIn(peer.received()),
            (std::vector<SentPacket>{{"OPEN", 5, 0, std::string("shell:0 getduid\0", 16)},
                                     {"OKAY", 5, 77, ""},
                                     {"OKAY", 5, 78, ""},
                                     {"CLSE", 5, 79, ""}}));
}

TEST(SdbLink, RunServiceKeepsOutputWhenTheConnectionEnds) {
  ScriptedPeer peer(tvPacket("WRTE", 77, 5, "partial"), /*closeAfterReply=*/true);
  auto result = runToEnd([&]() -> asio::awaitable<ServiceOutput> {
    auto c = co_await test::connectTo(peer.port(), 5s);
    co_return co_await runService(c, 5, "capability:");
  }());
  // Output and error are set together: a lost connection does not discard what had arrived.
  EXPECT_EQ(result.output, "partial");
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->message, "End of file");
}

// A device that answers with endless output must not grow our memory: past its limit the stream
// fails, the piece that overflowed is neither kept nor acknowledged, and the stream is closed.
TEST(SdbLink, RunServiceFailsAStreamThatOutgrowsItsLimit) {
  {
    // The limit is 10: 8 bytes fit, and 8 + 3 = 11 do not. The second piece is dropped whole, not
    // cut to the 2 bytes still free.
    ScriptedPeer peer(tvPacket("WRTE", 77, 5, "abcdefgh") + tvPacket("WRTE", 78, 5, "ijk"));
    std::vector<std::string> seen;
    auto result = runToEnd([&]() -> asio::awaitable<ServiceOutput> {
      auto c = co_await test::connectTo(peer.port(), 5s);
      co_return co_await runService(
          c, 5, "shell:0 flood", [&](const std::string& soFar) { seen.push_back(soFar); }, 10);
    }());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message,
              "TV SDB akışında sınırı aşan miktarda veri gönderdi (en fazla 10 bayt)");
    EXPECT_EQ(result.output, "abcdefgh");
    EXPECT_EQ(seen, std::vector<std::string>{"abcdefgh"});
    EXPECT_EQ(packetsIn(peer.received()),
              (std::vector<SentPacket>{{"OPEN", 5, 0, std::string("shell:0 flood\0", 14)},
                                       {"OKAY", 5, 77, ""},
                                       {"CLSE", 5, 78, ""}}));
  }
  {
    // An identification answer is tens of bytes; 64 KiB is the most taken by default.
    ScriptedPeer peer(tvPacket("WRTE", 77, 1, std::string(65536, 'd')) +
                      tvPacket("WRTE", 78, 1, "x"));
    auto result = runToEnd([&]() -> asio::awaitable<ServiceOutput> {
      auto c = co_await test::connectTo(peer.port(), 5s);
      co_return co_await runService(c, 1, "shell:0 getduid");
    }());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message,
              "TV SDB akışında sınırı aşan miktarda veri gönderdi (en fazla 65536 bayt)");
    // Exactly 65536 bytes are within the limit; the single "x" after them is what fails the
    // stream.
    EXPECT_EQ(result.output.size(), 65536u);
  }
}

TEST(SdbLink, AnOpenAnsweredWithClse) {
  {
    ScriptedPeer peer(tvPacket("CLSE", 0, 10, ""));
    auto accepted = runToEnd([&]() -> asio::awaitable<Result<std::uint32_t>> {
      auto c = co_await test::connectTo(peer.port(), 5s);
      co_return co_await waitForOkay(c, 10);
    }());
    ASSERT_FALSE(accepted);
    EXPECT_EQ(accepted.error().message, "TV SDB akışını beklenmedik şekilde kapattı");
  }
  {
    // The same answer that is an error for waitForOkay is an empty, successful result for
    // runService, which still sends its own CLSE, to id 0.
    ScriptedPeer peer(tvPacket("CLSE", 0, 1, ""));
    auto result = runToEnd([&]() -> asio::awaitable<ServiceOutput> {
      auto c = co_await test::connectTo(peer.port(), 5s);
      co_return co_await runService(c, 1, "shell:0 getduid");
    }());
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(packetsIn(peer.received()).back(), (SentPacket{"CLSE", 1, 0, ""}));
  }
}

TEST(SdbLink, WaitForOkaySkipsOtherPackets) {
  // Skipped are a WRTE on our own stream 10 and both packets for stream 11, even its CLSE. The
  // result is arg0 of the matching OKAY, 42.
  ScriptedPeer peer(tvPacket("WRTE", 5, 10, "x") + tvPacket("OKAY", 5, 11, "") +
                    tvPacket("CLSE", 5, 11, "") + tvPacket("OKAY", 42, 10, ""));
  auto accepted = runToEnd([&]() -> asio::awaitable<Result<std::uint32_t>> {
    auto c = co_await test::connectTo(peer.port(), 5s);
    co_return co_await waitForOkay(c, 10);
  }());
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted.value(), 42u);
}

TEST(SdbLink, ADeadlineEndsASilentPeer) {
  ScriptedPeer peer("");
  const auto start = std::chrono::steady_clock::now();
  auto answer = runToEnd([&]() -> asio::awaitable<Result<Packet>> {
    auto c = co_await test::connectTo(peer.port(), 5s);
    // Set after the dial, so the shorter time covers the handshake alone.
    c.expires_after(300ms);
    co_return co_await handshake(c);
  }());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "The socket was closed due to a timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // under the 5 s of the dial's own
}

}  // namespace
}  // namespace kivano
