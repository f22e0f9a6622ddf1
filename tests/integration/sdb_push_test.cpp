// The file push on its own: pieces, progress and the TV's verdict, against the fake TV and a
// peer that sends exact bytes (both on free ports of 127.0.0.1).
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include "platform/run_to_end.h"
#include "support/fake_tv.h"
#include "support/peer_connection.h"
#include "support/scripted_peer.h"
#include "tv/push.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using test::tvPacket;
using namespace std::chrono_literals;

Result<void> push(unsigned short port, std::string_view file, std::uint32_t block,
                  const ProgressFn& progress, bool handshakeFirst = true) {
  return runToEnd([&]() -> asio::awaitable<Result<void>> {
    auto c = co_await test::connectTo(port, 10s);
    if (handshakeFirst) {
      if (auto answer = co_await handshake(c); !answer) co_return answer.error();
    }
    co_return co_await pushFileSync(c, 10, "/p", file, block, progress);
  }());
}

TEST(Push, PiecesAndProgress) {
  test::FakeTV tv({.address = "127.0.0.1", .port = 0});
  // SEND "/p,33204" (16 bytes), DATA header and 9,968 bytes, DONE (8): 10,000 bytes in all.
  const std::string file(9968, 'k');
  std::vector<int> percents;
  auto pushed = push(tv.port(), file, 4096,
                     [&](const std::string& stage, int percent, const std::string& message) {
                       EXPECT_EQ(stage, "push");
                       EXPECT_EQ(message, "TV'ye dosya aktarılıyor...");
                       percents.push_back(percent);
                     });
  ASSERT_TRUE(pushed) << pushed.error().message;
  EXPECT_EQ(tv.pushPacketSizes(), (std::vector<std::size_t>{4096, 4096, 1808}));
  EXPECT_EQ(percents, (std::vector<int>{60, 68, 72}));
  EXPECT_EQ(tv.pushedFile(), file);
  EXPECT_EQ(tv.pushedPath(), "/p");

  // One block for all; an empty file; no progress callback at all.
  percents.clear();
  ASSERT_TRUE(push(tv.port(), "", 4096, [&](auto&, int p, auto&) { percents.push_back(p); }));
  EXPECT_EQ(percents, std::vector<int>{72});
  EXPECT_EQ(tv.pushPacketSizes(), std::vector<std::size_t>{24});
  EXPECT_EQ(tv.pushedFile(), "");
  ASSERT_TRUE(push(tv.port(), "abc", 4096, {}));
  EXPECT_EQ(tv.pushedFile(), "abc");
}

TEST(Push, AcknowledgesTheVerdictAndClosesTheStream) {
  test::ScriptedPeer peer(tvPacket("OKAY", 77, 10, "") + tvPacket("OKAY", 77, 10, "") +
                          tvPacket("WRTE", 78, 10, std::string("OKAY\0\0\0\0", 8)));
  ASSERT_TRUE(push(peer.port(), "x", 4096, {}, /*handshakeFirst=*/false));
  const std::string sent = peer.received();
  // OPEN, one WRTE with the whole request, then OKAY and CLSE to the remote id 77.
  const std::string okay = encodePacket(kOKAY, 10, 77, {});
  const std::string close = encodePacket(kCLSE, 10, 77, {});
  EXPECT_EQ(sent.substr(0, 30), encodePacket(kOPEN, 10, 0, std::string("sync:\0", 6)));
  EXPECT_EQ(sent.substr(30, 4), "WRTE");
  EXPECT_EQ(sent.substr(sent.size() - 48), okay + close);
}

TEST(Push, ARefusalIsNotAnsweredWithClse) {
  std::string refusal = "FAIL";
  refusal += std::string("\x08\0\0\0", 4) + "no space";
  test::ScriptedPeer peer(tvPacket("OKAY", 77, 10, "") + tvPacket("OKAY", 77, 10, "") +
                          tvPacket("WRTE", 78, 10, refusal));
  auto pushed = push(peer.port(), "x", 4096, {}, /*handshakeFirst=*/false);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().message, "TV dosya aktarımını reddetti: no space");
  const std::string sent = peer.received();
  EXPECT_EQ(sent.substr(sent.size() - 24), encodePacket(kOKAY, 10, 77, {}));
}

}  // namespace
}  // namespace kivano
