// This computer's addresses as records: the ranking of the layouts real computers have, the
// address on a given network, and what Windows and Linux report turned into records (fed with
// records shaped like the systems' own structures, so both conversions run here).
#include "platform/local_addresses.h"

#include <gtest/gtest.h>

#include "base/ipv4_text.h"

namespace kivano {
namespace {

using Kind = AdapterKind;

// The defaults let a ranking case state only what matters to it: metric 0, no adapter name, a /24.
// The prefix comes last here but second in LocalAddress.
LocalAddress at(std::string ip, Kind kind, bool gateway, std::uint32_t metric = 0,
                std::string adapter = "", int prefix = 24) {
  return {std::move(ip), prefix, std::move(adapter), kind, gateway, metric};
}

// Keeps the order, so a whole ranking compares as one list.
std::vector<std::string> ips(const std::vector<LocalAddress>& addresses) {
  std::vector<std::string> out;
  for (const auto& a : addresses) out.push_back(a.ip);
  return out;
}

// What a conversion made against what it should have made, field by field, naming the address.
void expectRecords(const std::vector<LocalAddress>& records,
                   const std::vector<LocalAddress>& expected) {
  // Leaves this helper when the counts differ, so the loop cannot index past the end of
  // `expected`; the calling test goes on.
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    const auto& e = expected[i];
    // Labelled by index because the address itself is what may be wrong; the other fields are
    // labelled by the expected address.
    EXPECT_EQ(r.ip, e.ip) << i;
    EXPECT_EQ(r.prefixLength, e.prefixLength) << e.ip;
    EXPECT_EQ(r.adapter, e.adapter) << e.ip;
    EXPECT_EQ(r.kind, e.kind) << e.ip;
    EXPECT_EQ(r.hasGateway, e.hasGateway) << e.ip;
    EXPECT_EQ(r.metric, e.metric) << e.ip;
  }
}

// The cases together fix the order. An address with a gateway comes before one without, even on a
// virtual adapter; among those with a gateway the lower metric wins, and wired beats wireless only
// at equal metrics. Without a gateway, hardware comes before virtual whatever the metric: the
// wireless address at 35 stands ahead of the host-only one at 25. A tunnel comes after the LAN
// address even with a gateway and a lower metric.
TEST(LocalAddresses, RankingOfTheLayoutsRealComputersHave) {
  struct Case {
    const char* layout;
    std::vector<LocalAddress> listed;  // in the order the system lists them
    // The local address that the route out uses. It is what reveals the full-tunnel VPN, whose own
    // record has no gateway.
    std::optional<std::string> routeSource;
    // Holds private addresses only, so it may be shorter than `listed` or empty.
    std::vector<std::string> ranked;
    bool vpnHoldsDefaultRoute;
  } cases[] = {
      {"VPN holding the default route with a lower metric",
       {at("10.8.0.2", Kind::tunnel, true, 5), at("192.168.1.20", Kind::wired, true, 25)},
       "10.8.0.2",
       {"192.168.1.20", "10.8.0.2"},
       true},
      {"full-tunnel VPN: routes 0/1 and 128/1, no default route of its own",
       {at("192.168.1.20", Kind::wireless, true, 50), at("10.8.0.2", Kind::tunnel, false)},
       "10.8.0.2",
       {"192.168.1.20", "10.8.0.2"},
       true},
      {"VPN outside the private ranges holds the route; vEthernet listed first",
       {at("172.25.240.1", Kind::virtualAdapter, false, 5000),
        at("192.168.1.20", Kind::wired, false, 25), at("100.64.3.7", Kind::tunnel, true, 1)},
       "100.64.3.7",
       {"192.168.1.20", "172.25.240.1"},
       true},
      {"Hyper-V external switch: the LAN address on a virtual adapter with the gateway",
       {at("192.168.56.1", Kind::virtualAdapter, false, 25),
        at("192.168.0.20", Kind::wireless, false, 35),
        at("172.25.240.1", Kind::virtualAdapter, false, 5000),
        at("192.168.1.20", Kind::virtualAdapter, true, 25)},
       "192.168.1.20",
       {"192.168.1.20", "192.168.0.20", "192.168.56.1", "172.25.240.1"},
       false},
      {"host-only adapter without a gateway, listed first",
       {at("192.168.56.1", Kind::virtualAdapter, false, 25),
        at("192.168.1.20", Kind::wired, true, 25)},
       "192.168.1.20",
       {"192.168.1.20", "192.168.56.1"},
       false},
      {"Ethernet and Wi-Fi, both with a gateway: the lower metric first",
       {at("192.168.0.20", Kind::wireless, true, 600), at("192.168.1.20", Kind::wired, true, 100)},
       "192.168.1.20",
       {"192.168.1.20", "192.168.0.20"},
       false},
      {"a Wi-Fi whose metric the user set lower than the Ethernet's",
       {at("192.168.1.20", Kind::wired, true, 50), at("192.168.0.20", Kind::wireless, true, 10)},
       "192.168.0.20",
       {"192.168.0.20", "192.168.1.20"},
       false},
      {"Ethernet and Wi-Fi at equal metrics: wired first",
       {at("192.168.0.20", Kind::wireless, true, 0), at("192.168.1.20", Kind::wired, true, 0)},
       std::nullopt,
       {"192.168.1.20", "192.168.0.20"},
       false},
      {"no gateway anywhere: hardware before virtual, otherwise as listed",
       {at("192.168.56.1", Kind::virtualAdapter, false), at("10.0.0.5", Kind::other, false),
        at("192.168.1.20", Kind::wired, false), at("192.168.57.1", Kind::virtualAdapter, false)},
       std::nullopt,
       {"10.0.0.5", "192.168.1.20", "192.168.56.1", "192.168.57.1"},
       false},
      {"only a tunnel", {at("10.8.0.2", Kind::tunnel, true)}, "10.8.0.2", {"10.8.0.2"}, true},
      {"nothing private: public, link-local, shared and loopback addresses",
       {at("203.0.113.5", Kind::wired, true), at("169.254.10.2", Kind::wired, false),
        at("100.64.0.9", Kind::tunnel, false), at("127.0.0.1", Kind::other, false)},
       "203.0.113.5",
       {},
       false},
  };
  for (const auto& c : cases) {
    // A case without a route source passes nullopt, and no tunnel is then reported as holding the
    // route.
    const auto source = c.routeSource ? parseIPv4(*c.routeSource) : std::nullopt;
    const LocalAddresses chosen = chooseLocalAddresses(c.listed, source);
    EXPECT_EQ(ips(chosen.ranked), c.ranked) << c.layout;
    EXPECT_EQ(chosen.tunnelHoldsDefaultRoute, c.vpnHoldsDefaultRoute) << c.layout;
  }
}

TEST(LocalAddresses, TheAddressOnTheNetworkOfAnAddress) {
  const std::vector<LocalAddress> ranked = {
      at("192.168.1.20", Kind::wired, true),
      at("172.25.240.1", Kind::virtualAdapter, false, 0, "vEthernet", 20),
      at("192.168.1.77", Kind::wireless, false),  // a second address on the same network
      at("192.168.0.20", Kind::wireless, false),
  };
  struct Case {
    const char* tv;
    const char* address;  // empty: none
  } cases[] = {
      {"192.168.0.50", "192.168.0.20"},
      {"192.168.1.50", "192.168.1.20"},
      {"172.25.250.9", "172.25.240.1"},  // inside the /20, outside the /24
      {"172.25.224.9", ""},
      {"10.0.0.1", ""},
      {"tv.local", ""},
      {"192.168.0.500", ""},
      {"192.168.01.50", ""},  // a leading zero: no one address (the system's lookup reads octal)
  };
  for (const auto& c : cases) {
    const auto found = addressOnNetworkOf(ranked, c.tv);
    // An empty optional is compared as "", the table's mark for no address.
    EXPECT_EQ(found ? found->ip : "", c.address) << c.tv;
  }
}

// The log names every candidate with what the ranking went by.
TEST(LocalAddresses, DescribedForTheLog) {
  // The gateway and metric words are absent for a record with no gateway and metric 0. The VPN
  // remark follows the flag in LocalAddresses, not the records: it appears here although the wg0
  // record has no gateway.
  const struct {
    LocalAddresses addresses;
    std::string line;
  } cases[] = {
      {{}, "none"},
      {{{at("192.168.1.20", Kind::wired, true, 25, "Ethernet"),
         at("10.8.0.2", Kind::tunnel, false, 0, "wg0", 32)},
        true},
       "192.168.1.20/24 wired \"Ethernet\" gateway metric 25; 10.8.0.2/32 tunnel \"wg0\"; a VPN "
       "holds the default route"},
      {{{at("172.25.240.1", Kind::virtualAdapter, false, 0, "vEthernet (WSL)", 20)}, false},
       "172.25.240.1/20 virtual \"vEthernet (WSL)\""},
  };
  for (const auto& c : cases) EXPECT_EQ(describeAddresses(c.addresses), c.line);
}

TEST(LocalAddresses, DottedText) {
  // The first number lands in the highest byte: 192, 168, 1 and 20 are C0, A8, 01 and 14.
  EXPECT_EQ(parseIPv4("192.168.1.20"), 0xC0A80114u);
  EXPECT_EQ(dottedIPv4(0xC0A80114u), "192.168.1.20");
  // The whole text must be the address, so a leading blank, a trailing dot or a port makes it
  // fail.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.256", "1.2.3.4:80", " 1.2.3.4", "a.b.c.d",
                          "1..2.3", "0001.2.3.4"}) {
    EXPECT_FALSE(parseIPv4(bad)) << bad;
  }
}

// Windows: the fields of IP_ADAPTER_ADDRESSES (with GAA_FLAG_INCLUDE_GATEWAYS) and MIB_IF_ROW2.
namespace win {
// Windows' own values, spelled out so that the conversion can run on any system; inet6 is 10 on
// Linux, for example.
constexpr std::uint16_t inet = 2, inet6 = 23;
constexpr std::uint32_t up = 1, down = 2;
constexpr std::uint32_t ethernet = 6, ppp = 23, loopback = 24, propVirtual = 53, ieee80211 = 71;
constexpr std::uint32_t mediumUnspecified = 0, medium80211 = 9, medium8023 = 14;

// The text must be a valid address, since the parse result is dereferenced unchecked. Gateways
// leave the prefix at 0.
WindowsSocketAddress v4(const char* ip, std::uint8_t prefix = 0) {
  return {inet, *parseIPv4(ip), prefix};
}
// An address the conversion must pass over: its family is the only sign, as the IPv4 field is just
// 0.
WindowsSocketAddress v6() {
  return {inet6, 0, 64};
}
}  // namespace win

TEST(LocalAddresses, WindowsAdaptersBecomeRecords) {
  using namespace win;
  // Several entries share the Ethernet interface type and differ elsewhere: the 802.11 medium
  // makes one wireless, and the false flag before the medium makes vEthernet virtual where the
  // first entry is wired. Teredo has that flag false as well but must come out as a tunnel.
  std::vector<WindowsAdapter> adapters = {
      {u"Ethernet",
       up,
       ethernet,
       0,
       25,
       {v6(), v4("192.168.1.20", 24)},
       {v6(), v4("192.168.1.1")},
       true,
       medium8023},
      // "Wi-Fi 2" in Turkish with a letter beyond the BMP and a lone surrogate.
      {u"Kablosuz A\u011f \U0001F4F6 \xD800",
       up,
       ieee80211,
       0,
       35,
       {v4("192.168.0.20", 24)},
       {v6()},
       true,
       medium80211},
      // A Wi-Fi card that Windows lists with an Ethernet interface type.
      {u"Wi-Fi", up, ethernet, 0, 40, {v4("10.1.2.3", 16)}, {v4("0.0.0.0")}, true, medium80211},
      {u"vEthernet (WSL)", up, ethernet, 0, 5000, {v4("172.25.240.1", 20)}, {}, false, medium8023},
      {u"WireGuard",
       up,
       propVirtual,
       0,
       5,
       {v4("10.8.0.2", 32)},
       {v4("10.8.0.1")},
       false,
       mediumUnspecified},
      {u"Teredo", up, 131, 14, 50, {v4("10.9.0.1", 24)}, {}, false, mediumUnspecified},
      {u"Şirket VPN", up, ppp, 0, 2, {v4("10.10.0.4", 32)}, {v4("10.10.0.1")}, false, 0},
      {u"Bluetooth", up, 6, 0, 60, {v4("192.168.44.2", 24)}, {}, true, 10},
      {u"Unplugged", down, ethernet, 0, 25, {v4("192.168.9.9", 24)}, {}, true, medium8023},
      {u"Loopback Pseudo-Interface 1", up, loopback, 0, 75, {v4("127.0.0.1", 8)}, {}, false, 0},
  };
  // Adapter names change from UTF-16 to UTF-8 on the way, with the lone surrogate becoming U+FFFD
  // (EF BF BD).
  const auto records = fromWindowsAdapters(adapters);
  expectRecords(records,
                {
                    {"192.168.1.20", 24, "Ethernet", Kind::wired, true, 25},
                    {"192.168.0.20", 24, "Kablosuz A\xC4\x9F \xF0\x9F\x93\xB6 \xEF\xBF\xBD",
                     Kind::wireless, false, 35},
                    {"10.1.2.3", 16, "Wi-Fi", Kind::wireless, false, 40},
                    {"172.25.240.1", 20, "vEthernet (WSL)", Kind::virtualAdapter, false, 5000},
                    {"10.8.0.2", 32, "WireGuard", Kind::tunnel, true, 5},
                    {"10.9.0.1", 24, "Teredo", Kind::tunnel, false, 50},
                    {"10.10.0.4", 32, "\xC5\x9Eirket VPN", Kind::tunnel, true, 2},
                    {"192.168.44.2", 24, "Bluetooth", Kind::other, false, 60},
                });
  // The WireGuard tunnel holds the route, the Ethernet address is the one to type.
  const auto chosen = chooseLocalAddresses(records, parseIPv4("10.8.0.2"));
  // Ethernet leads with metric 25 although WireGuard has a gateway and metric 5.
  EXPECT_EQ(chosen.ranked.front().ip, "192.168.1.20");
  // Three of the records are tunnels, so only the kind of the last one is checked, not which it
  // is.
  EXPECT_EQ(chosen.ranked.back().kind, Kind::tunnel);
  EXPECT_TRUE(chosen.tunnelHoldsDefaultRoute);
}

TEST(LocalAddresses, LinuxRoutingTable) {
  // Addresses and masks are hexadecimal words with the first number of the address in the lowest
  // byte: 0101A8C0 is 192.168.1.1. The heading, the "*" line and the broken line give no route;
  // the other four keep their order.
  const auto routes = parseLinuxRoutes(
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000080\t0\t0\t0\n"
      "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"
      "broken line\n");
  // Stops the test on a wrong count, before the indexes below could run past the end.
  ASSERT_EQ(routes.size(), 4u);
  EXPECT_EQ(routes[0].link, "tun0");
  EXPECT_NE(routes[0].mask, 0u);
  EXPECT_EQ(routes[1].metric, 600u);
  // Kept in the byte order of the table, not turned into the order parseIPv4 gives.
  EXPECT_EQ(routes[3].destination, 0x0001A8C0u);
}

// Linux: getifaddrs' entries, the interface ioctls (SIOCGIFHWADDR, ETHTOOL_GDRVINFO,
// SIOCGIWNAME) and the routing table.
TEST(LocalAddresses, LinuxInterfacesBecomeRecords) {
  // Eleven interfaces give ten records: lo and eth1, which is not up, are dropped, and eth0 has
  // two addresses. The hardware type alone does not settle the kind: docker0, eth0, tap0 and
  // vboxnet0 all have type 1 but come out as virtual, wired, tunnel and virtual. ib0 has a driver
  // and a bus address like a real card, yet its type 32 makes it other, not wired.
  const std::vector<LinuxInterface> links = {
      {"lo", true, true, {{*parseIPv4("127.0.0.1"), 8}}, 772, "", "", false},
      {"docker0", true, false, {{*parseIPv4("172.17.0.1"), 16}}, 1, "bridge", "N/A", false},
      {"eth0",
       true,
       false,
       {{*parseIPv4("192.168.1.20"), 24}, {*parseIPv4("192.168.1.21"), 24}},
       1,
       "e1000e",
       "0000:00:1f.6",
       false},
      {"wlan0",
       true,
       false,
       {{*parseIPv4("192.168.0.20"), 24}},
       1,
       "iwlwifi",
       "0000:03:00.0",
       true},
      {"tun0", true, false, {{*parseIPv4("10.8.0.2"), 24}}, 65534, "tun", "tun", false},
      {"tap0", true, false, {{*parseIPv4("10.9.0.2"), 24}}, 1, "tun", "tap", false},
      {"wg0", true, false, {{*parseIPv4("10.7.0.2"), 24}}, 65534, "", "", false},
      {"ppp0", true, false, {{*parseIPv4("10.6.0.2"), 32}}, 512, "", "", false},
      {"vboxnet0", true, false, {{*parseIPv4("192.168.56.1"), 24}}, 1, "vboxnet", "", false},
      {"ib0", true, false, {{*parseIPv4("10.5.0.2"), 24}}, 32, "mlx5_core", "0000:5e:00.0", false},
      {"eth1", false, false, {{*parseIPv4("192.168.9.9"), 24}}, 1, "r8169", "0000:02:00.0", false},
  };
  // A route is a default one only when destination and mask are both 0. Here that gives eth0 and
  // wlan0 a gateway; the two halves on tun0 give it none. Destinations have the routing table's
  // byte order, so 0x11AC is 172.17.0.0.
  const std::vector<LinuxRoute> routes = {
      {"eth0", 0, 0, 100},
      {"eth0", 0x0001A8C0, 0x00FFFFFF, 100},
      {"wlan0", 0, 0, 600},
      {"wlan0", 0, 0, 20600},  // a second default route: the lower metric counts
      {"tun0", 0, 0x80, 0},
      {"tun0", 0x80, 0x80, 0},  // 0/1 and 128/1: no default route
      {"docker0", 0x11AC, 0xFFFF, 0},
  };
  const auto records = fromLinuxInterfaces(links, routes);
  // Routes are matched by interface name, so both eth0 addresses get the same gateway mark and
  // metric 100. Interfaces without a default route end with no gateway and metric 0.
  expectRecords(records, {
                             {"172.17.0.1", 16, "docker0", Kind::virtualAdapter, false, 0},
                             {"192.168.1.20", 24, "eth0", Kind::wired, true, 100},
                             {"192.168.1.21", 24, "eth0", Kind::wired, true, 100},
                             {"192.168.0.20", 24, "wlan0", Kind::wireless, true, 600},
                             {"10.8.0.2", 24, "tun0", Kind::tunnel, false, 0},
                             {"10.9.0.2", 24, "tap0", Kind::tunnel, false, 0},
                             {"10.7.0.2", 24, "wg0", Kind::tunnel, false, 0},
                             {"10.6.0.2", 32, "ppp0", Kind::tunnel, false, 0},
                             {"192.168.56.1", 24, "vboxnet0", Kind::virtualAdapter, false, 0},
                             {"10.5.0.2", 24, "ib0", Kind::other, false, 0},
                         });
}

}  // namespace
}  // namespace kivano
