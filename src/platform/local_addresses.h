// This computer's IPv4 addresses as records, and which of them the TV is most likely to see: the
// ranking, the choice of the address on a given network, and the conversion of what Windows and
// Linux report about their adapters into records. Pure code: the system calls that fill the
// input records live in net_address.cpp, so every decision here can be tested on any system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivano {

// What kind of adapter an address sits on. Wired, wireless and other are hardware; virtual is
// an adapter made by software (Hyper-V, WSL, Docker, a virtual machine program); tunnel is a VPN
// or another tunnel.
enum class AdapterKind { wired, wireless, other, virtualAdapter, tunnel };

// "wired", "wireless", "other", "virtual", "tunnel": the kind as the page reads it.
std::string_view kindName(AdapterKind kind);

struct LocalAddress {
  std::string ip;  // dotted IPv4
  int prefixLength = 24;
  std::string adapter;  // the adapter's name as a user sees it
  AdapterKind kind = AdapterKind::other;
  bool hasGateway = false;  // the adapter carries a default route
  std::uint32_t metric = 0;
};

// The candidates for "this computer's address", best first, and what the page says about VPNs.
struct LocalAddresses {
  std::vector<LocalAddress> ranked;
  bool tunnelHoldsDefaultRoute = false;
};

// The candidates in one line for the log, best first: "192.168.1.20/24 wired \"Ethernet\"
// gateway metric 25; 10.8.0.2/24 tunnel \"wg0\"; a VPN holds the default route", or "none".
std::string describeAddresses(const LocalAddresses& addresses);

// True for addresses in 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
bool isPrivateIPv4(std::uint32_t address);

// Orders candidates, stable otherwise: tunnels last; an adapter with a gateway before one
// without (a gateway outranks "virtual": the LAN address of a Hyper-V external switch sits on a
// virtual adapter); hardware before virtual; lower metric first; wired before wireless.
void rankLocalAddresses(std::vector<LocalAddress>& addresses);

// The candidates among every address of the adapters that are up (loopback already left out):
// private addresses only, link-local and others left out, ranked. `routeSource` is the local
// address of the system's route to the outside, when there is one: a tunnel's address there
// means a VPN holds the default route.
LocalAddresses chooseLocalAddresses(std::vector<LocalAddress> all,
                                    std::optional<std::uint32_t> routeSource);

// The best-ranked candidate whose network (address and prefix) holds `ip`; none when none does
// or `ip` is no dotted IPv4 address.
std::optional<LocalAddress> addressOnNetworkOf(const std::vector<LocalAddress>& ranked,
                                               std::string_view ip);

// --- Windows: the fields read from IP_ADAPTER_ADDRESSES and MIB_IF_ROW2, unchanged ----------

struct WindowsSocketAddress {
  std::uint16_t family = 0;             // sockaddr's sa_family: 2 is AF_INET
  std::uint32_t ipv4 = 0;               // host order, for AF_INET
  std::uint8_t onLinkPrefixLength = 0;  // unicast addresses only
};

struct WindowsAdapter {
  std::u16string friendlyName;
  std::uint32_t operStatus = 0;  // IF_OPER_STATUS: 1 is IfOperStatusUp
  std::uint32_t ifType = 0;      // IFTYPE
  std::uint32_t tunnelType = 0;  // TUNNEL_TYPE: 0 is TUNNEL_TYPE_NONE
  std::uint32_t ipv4Metric = 0;
  std::vector<WindowsSocketAddress> unicastAddresses;
  std::vector<WindowsSocketAddress> gatewayAddresses;
  // From GetIfEntry2; false and 0 when that call failed.
  bool hardwareInterface = false;
  std::uint32_t physicalMediumType = 0;  // NDIS_PHYSICAL_MEDIUM
};

// Every IPv4 address of the adapters that are up and not loopback, in the order listed.
std::vector<LocalAddress> fromWindowsAdapters(const std::vector<WindowsAdapter>& adapters);

// --- Linux: what getifaddrs, the interface ioctls and the routing table say -------------

struct LinuxInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<std::pair<std::uint32_t, int>> ipv4;  // address (host order), prefix length
  std::uint16_t hardwareType = 0;                   // ARPHRD_*, from SIOCGIFHWADDR
  // From ETHTOOL_GDRVINFO: the driver, and the device's bus address (empty, or "N/A", for a
  // device made by software); both empty when the device answers no such request.
  std::string driver;
  std::string busInfo;
  bool wireless = false;  // answers SIOCGIWNAME
};

// One row of /proc/net/route.
struct LinuxRoute {
  std::string link;               // the interface's name
  std::uint32_t destination = 0;  // as the table writes it, in the kernel's byte order
  std::uint32_t mask = 0;         // likewise
  std::uint32_t metric = 0;
};

// The rows of /proc/net/route's text (the header line and malformed lines skipped).
std::vector<LinuxRoute> parseLinuxRoutes(std::string_view table);

// Every IPv4 address of the interfaces that are up and not loopback, in the order listed. An
// interface's metric is that of its default route, else the lowest of its routes.
std::vector<LocalAddress> fromLinuxInterfaces(const std::vector<LinuxInterface>& links,
                                              const std::vector<LinuxRoute>& routes);

}  // namespace kivano
