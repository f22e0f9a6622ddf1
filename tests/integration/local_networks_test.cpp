// Computers with several networks, built in network namespaces of the test's own: one namespace
// is the computer (veth ends as its Ethernet, Wi-Fi and virtual adapters, a real tun device as
// its VPN, routes as a user's system would set them), a second holds the far ends of its links
// with the TVs. The wizard runs inside the computer with the real address lister; the test
// reads the page's address, scans and connects as the page would. Never on the machine's network.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/json.hpp>
#include <optional>
#include <regex>
#include <thread>

#include "platform/net_address.h"
#include "run/app.h"
#include "support/fake_tv.h"
#include "support/http_client.h"
#include "support/network_namespace.h"
#include "wizard/commands.h"
#include "wizard/server.h"

namespace kivano::test {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace std::chrono_literals;

struct Adapter {
  std::string name;     // as the computer lists it
  std::string cidr;     // its address
  std::string farCidr;  // the far end's address; empty: a network where nobody answers
  bool tunnel = false;  // a tun device (no far end)
};

struct Layout {
  const char* name;
  std::vector<Adapter> adapters;  // in the order the computer lists them
  std::vector<std::string> routes;
  std::string tvNetwork;  // the TV at .50, a TV set up for another computer at .51, .52 closed
  std::string tvLocalIp;  // the address the TV sees
  std::optional<std::string> firstAddress;  // known where a gateway or a tunnel tells them apart
  bool vpnHoldsDefaultRoute = false;
};

const Adapter kLan{"eth0", "192.168.1.20/24", "192.168.1.50/24"};
const Adapter kHostOnly{"vboxnet0", "192.168.56.1/24", ""};
const Adapter kVpn{"tun0", "10.8.0.2/24", "", true};
const std::string kLanGateway = "default via 192.168.1.1 dev eth0 metric 100";

const Layout kLayouts[] = {
    {"LAN with gateway and a host-only adapter",
     {kLan, kHostOnly},
     {kLanGateway},
     "192.168.1.",
     "192.168.1.20",
     "192.168.1.20"},
    {"LAN and a full-tunnel VPN",
     {kLan, kVpn},
     {kLanGateway, "0.0.0.0/1 dev tun0", "128.0.0.0/1 dev tun0"},
     "192.168.1.",
     "192.168.1.20",
     "192.168.1.20",
     true},
    {"LAN and a VPN holding the default route with a lower metric",
     {kVpn, kLan},
     {kLanGateway, "default dev tun0 metric 50"},
     "192.168.1.",
     "192.168.1.20",
     "192.168.1.20",
     true},
    {"vEthernet listed first, LAN, a VPN in 100.64.0.0/10 holding the default route",
     {{"vEthernet", "172.25.240.1/20", ""}, kLan, {"tun0", "100.64.0.2/10", "", true}},
     {kLanGateway, "default dev tun0 metric 10"},
     "192.168.1.",
     "192.168.1.20",
     "192.168.1.20",
     true},
    {"no default route at all, the host-only adapter listed first",
     {kHostOnly, kLan},
     {},
     "192.168.1.",
     "192.168.1.20",
     std::nullopt},
    {"Ethernet and Wi-Fi, the TV on the Wi-Fi network",
     {{"eth0", "192.168.1.20/24", ""}, {"wlan0", "192.168.0.20/24", "192.168.0.50/24"}},
     {kLanGateway, "default via 192.168.0.1 dev wlan0 metric 600"},
     "192.168.0.",
     "192.168.0.20",
     "192.168.1.20"},
};

// The computer and the far ends of its links.
struct Computer {
  NetworkNamespace self, far;

  bool build(const Layout& layout) {
    if (!self.valid() || !far.valid()) return false;
    for (const Adapter& a : layout.adapters) {
      if (a.tunnel) {
        if (!self.run("ip tuntap add dev " + a.name + " mode tun && ip addr add " + a.cidr +
                      " dev " + a.name + " && ip link set " + a.name + " up")) {
          return false;
        }
        continue;
      }
      const std::string peer = a.name + "-far";
      if (!self.run("ip link add " + a.name + " type veth peer name " + peer + " netns " +
                    far.name() + " && ip addr add " + a.cidr + " dev " + a.name +
                    " && ip link set " + a.name + " up") ||
          !far.run((a.farCidr.empty() ? "" : "ip addr add " + a.farCidr + " dev " + peer + " && ") +
                   "ip link set " + peer + " up")) {
        return false;
      }
    }
    for (const std::string& route : layout.routes) {
      if (!self.run("ip route add " + route)) return false;
    }
    return true;
  }
};

// The wizard as a user's computer runs it, inside that computer.
class Wizard {
 public:
  Wizard() {
    app_ = std::make_unique<App>(io_.get_executor(), "00112233445566778899aabbccddeeff",
                                 localIPv4(), listLocalAddresses);
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), kWizardPort});
    acceptor_.listen();
    asio::co_spawn(io_, serveWizard(*app_, acceptor_, wizardCommands()), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Wizard() {
    io_.stop();
    thread_.join();
  }

  json::value command(const std::string& path, const std::string& body, const std::string& event) {
    EventStreamClient events;
    HttpReply reply = httpRequest({.method = "POST",
                                   .target = path,
                                   .headers = {{"X-Kivano-Token", app_->token}},
                                   .body = body});
    EXPECT_EQ(reply.status, 204);
    auto answer = events.waitFor(event, 20s);
    return answer ? answer->at("payload") : json::value();
  }

 private:
  // Declared first, gone last: the I/O context's tasks refer to the record until it goes.
  std::unique_ptr<App> app_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  std::thread thread_;
};

std::string text(const json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : "(" + json::serialize(v) + ")";
}

TEST(LocalNetworks, EveryLayoutFindsTheTVAndNamesTheAddressItSees) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    Computer computer;
    if (!computer.build(layout)) GTEST_SKIP() << "cannot build network namespaces here";

    std::optional<FakeTV> tv, otherComputersTV;
    {
      NetworkNamespace::Entered inFar(computer.far);
      ASSERT_TRUE(inFar.ok());
      // .51 holds the other computer's TV, .52 a device without SDB.
      const std::string link = layout.tvNetwork == "192.168.1." ? "eth0-far" : "wlan0-far";
      for (const char* host : {"51", "52"}) {
        ASSERT_TRUE(computer.far.run("ip addr add " + layout.tvNetwork + host + "/24 dev " + link));
      }
      tv.emplace(FakeTVOptions{.address = layout.tvNetwork + "50", .banner = "device::Salon"});
      otherComputersTV.emplace(
          FakeTVOptions{.address = layout.tvNetwork + "51", .hostPc = "192.168.7.7"});
    }
    NetworkNamespace::Entered inComputer(computer.self);
    ASSERT_TRUE(inComputer.ok());
    Wizard wizard;

    // The page's address, where the computer's routes tell the networks apart.
    const std::string page = httpGet("/").body;
    std::smatch hostIP;
    ASSERT_TRUE(std::regex_search(page, hostIP, std::regex(R"re(var HOST_IP = "([0-9.]*)";)re")));
    if (layout.firstAddress) {
      EXPECT_EQ(hostIP[1], *layout.firstAddress);
    }
    const std::string vpn = layout.vpnHoldsDefaultRoute ? "true" : "false";
    EXPECT_NE(page.find(R"("vpnHoldsDefaultRoute":)" + vpn + "};"), std::string::npos);

    const json::value scan = wizard.command("/api/scan", "{}", "scanResult");
    ASSERT_TRUE(scan.is_object()) << "no scanResult";
    const auto& tvs = scan.at("tvs").as_array();
    ASSERT_EQ(tvs.size(), 1u) << json::serialize(scan);
    EXPECT_EQ(text(tvs[0].at("ip")), layout.tvNetwork + "50");
    EXPECT_EQ(text(tvs[0].at("banner")), "Salon");
    EXPECT_EQ(text(tvs[0].at("localIp")), layout.tvLocalIp);
    EXPECT_EQ(text(scan.at("localIp")), layout.tvLocalIp);
    EXPECT_EQ(json::serialize(scan.at("unidentified")),
              R"([{"ip":")" + layout.tvNetwork + R"(51","localIp":")" + layout.tvLocalIp + "\"}]");
    const auto& addresses = scan.at("addresses").as_array();
    if (layout.firstAddress) {
      EXPECT_EQ(text(addresses.at(0).at("ip")), *layout.firstAddress);
    }
    for (const auto& a : addresses) {
      const bool tunnel = text(a.at("adapter")) == "tun0";
      EXPECT_EQ(text(a.at("kind")), tunnel ? "tunnel" : "virtual") << json::serialize(a);
      if (tunnel) {
        EXPECT_EQ(&a, &addresses.back()) << "a tunnel ranks last";
      }
    }

    // A TV set up for another computer drops this one: the explanation names the address of
    // this computer on that TV's network.
    const json::value dropped =
        wizard.command("/api/connect", R"({"ip":")" + layout.tvNetwork + R"(51"})", "tvConnected");
    EXPECT_EQ(text(dropped.at("family")), "connect_handshake") << json::serialize(dropped);
    EXPECT_EQ(text(dropped.at("localIp")), layout.tvLocalIp);
    EXPECT_NE(text(dropped.at("explanation")).find("(" + layout.tvLocalIp + ")"), std::string::npos)
        << text(dropped.at("explanation"));
    // Refused before any connection: still that network's address.
    const json::value refused =
        wizard.command("/api/connect", R"({"ip":")" + layout.tvNetwork + R"(52"})", "tvConnected");
    EXPECT_EQ(text(refused.at("family")), "connect_refused") << json::serialize(refused);
    EXPECT_EQ(text(refused.at("localIp")), layout.tvLocalIp);
    // The TV itself, and the address it sees.
    const json::value connected =
        wizard.command("/api/connect", R"({"ip":")" + layout.tvNetwork + R"(50"})", "tvConnected");
    EXPECT_EQ(connected.at("ok"), true) << json::serialize(connected);
    EXPECT_EQ(text(connected.at("localIp")), layout.tvLocalIp);
  }
}

}  // namespace
}  // namespace kivano::test
