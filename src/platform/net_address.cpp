/*
 * Gathers what the system knows about its network interfaces and produces random tokens. On
 * Windows the adapter list, on Linux the interface list and routing table, are copied into plain
 * structures that the shared decision code turns into addresses. That result and the source
 * address of the default route then go together into the ranking. IPv4 addresses travel as 32-bit
 * numbers in host byte order until they are turned into text. A failed system call mostly yields
 * an empty or partial result; only missing randomness ends the program.
 */
#include "platform/net_address.h"

#include <openssl/rand.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <optional>
#include <vector>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h:
#include <iphlpapi.h>
#include <netioapi.h>
#else
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <linux/wireless.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#endif

#include "base/hex_digits.h"
#include "base/ipv4_text.h"

namespace kivano {
namespace {

namespace asio = boost::asio;

// Connecting a UDP socket sends nothing: the system only picks the outgoing route and its
// local address.
std::optional<std::uint32_t> routeSourceTowards(const asio::ip::address_v4& target) {
  // The context is never run: open, connect and local_endpoint are all synchronous, and the socket
  // closes when the function returns.
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(asio::ip::udp::v4(), ec);
  if (ec) return std::nullopt;
  // Connecting fails when the system has no route to the target, which becomes nullopt.
  socket.connect({target, 9}, ec);
  if (ec) return std::nullopt;
  auto local = socket.local_endpoint(ec).address();
  if (ec) return std::nullopt;
  if (local.is_v6() && local.to_v6().is_v4_mapped()) {
    local = asio::ip::make_address_v4(asio::ip::v4_mapped, local.to_v6());
  }
  if (!local.is_v4() || local.to_v4().is_unspecified()) return std::nullopt;
  return local.to_v4().to_uint();
}

// The route to the outside: any routable public address serves as the far end.
std::optional<std::uint32_t> defaultRouteSource() {
  return routeSourceTowards(asio::ip::make_address_v4("8.8.8.8"));
}

#if defined(_WIN32)

// The adapter structures carry these codes as plain numbers, so an SDK value that differs stops
// the build instead of misjudging adapters at run time.
static_assert(IfOperStatusUp == 1 && IF_TYPE_ETHERNET_CSMACD == 6 && IF_TYPE_PPP == 23 &&
                  IF_TYPE_SOFTWARE_LOOPBACK == 24 && IF_TYPE_PROP_VIRTUAL == 53 &&
                  IF_TYPE_IEEE80211 == 71 && IF_TYPE_TUNNEL == 131 && TUNNEL_TYPE_NONE == 0 &&
                  NdisPhysicalMediumUnspecified == 0 && NdisPhysicalMediumWirelessLan == 1 &&
                  NdisPhysicalMediumNative802_11 == 9 && NdisPhysicalMedium802_3 == 14 &&
                  AF_INET == 2,
              "the values local_addresses.cpp compares with");

// A missing address gives a default-made result. A family other than IPv4 keeps its family and
// prefix length, with 0 as the address.
WindowsSocketAddress socketAddress(const SOCKET_ADDRESS& address, std::uint8_t prefixLength) {
  const sockaddr* raw = address.lpSockaddr;
  if (!raw) return {};
  WindowsSocketAddress out{raw->sa_family, 0, prefixLength};
  if (raw->sa_family == AF_INET) {
    out.ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(raw)->sin_addr.s_addr);
  }
  return out;
}

// The adapters as GetAdaptersAddresses and GetIfEntry2 describe them, copied field by field.
std::vector<WindowsAdapter> readAdapters() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  constexpr ULONG flags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST |
                          GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // On overflow the call writes the size it needs into `size`, and the next round allocates that
  // much. The adapter list can grow between two calls, hence more than one retry; a third
  // overflow, like any other error, gives an empty list.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  std::vector<WindowsAdapter> adapters;
  if (result != NO_ERROR) return adapters;
  // The list's nodes and strings lie inside `buffer`, so everything kept is copied out before it
  // goes.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    WindowsAdapter adapter;
    for (const wchar_t* c = a->FriendlyName; c && *c; ++c) {
      adapter.friendlyName += static_cast<char16_t>(*c);
    }
    adapter.operStatus = a->OperStatus;
    adapter.ifType = a->IfType;
    adapter.tunnelType = a->TunnelType;
    adapter.ipv4Metric = a->Ipv4Metric;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      adapter.unicastAddresses.push_back(socketAddress(u->Address, u->OnLinkPrefixLength));
    }
    for (auto* g = a->FirstGatewayAddress; g; g = g->Next) {
      adapter.gatewayAddresses.push_back(socketAddress(g->Address, 0));
    }
    // GetIfEntry2 finds the row by the LUID set here. If it fails, the adapter is still listed,
    // with its hardware fields at their defaults.
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = a->Luid;
    if (GetIfEntry2(&row) == NO_ERROR) {
      adapter.hardwareInterface = row.InterfaceAndOperStatusFlags.HardwareInterface;
      adapter.physicalMediumType = row.PhysicalMediumType;
    }
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

std::vector<LocalAddress> readLocalAddresses() {
  return fromWindowsAdapters(readAdapters());
}

#else

// Kind, driver and wireless capability by ioctl on a socket: unlike /sys/class/net, which shows
// the network namespace it was mounted in, a socket answers for the caller's own namespace.
void describeInterface(int socket, LinuxInterface& link) {
  ifreq request{};
  // Copying at most IFNAMSIZ - 1 bytes into a zeroed structure keeps the name terminated.
  std::strncpy(request.ifr_name, link.name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(socket, SIOCGIFHWADDR, &request) == 0) {
    link.hardwareType = request.ifr_hwaddr.sa_family;
  }
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  // The ioctl results share a union with ifr_data, so the hardware address just read is cleared
  // before the structure is used again.
  request = {};
  std::strncpy(request.ifr_name, link.name.c_str(), IFNAMSIZ - 1);
  request.ifr_data = reinterpret_cast<char*>(&info);
  if (::ioctl(socket, SIOCETHTOOL, &request) == 0) {
    // strnlen stops at the array's end in case the text fills it without a terminator.
    link.driver.assign(info.driver, strnlen(info.driver, sizeof info.driver));
    link.busInfo.assign(info.bus_info, strnlen(info.bus_info, sizeof info.bus_info));
  }
  iwreq wireless{};
  std::strncpy(wireless.ifr_name, link.name.c_str(), IFNAMSIZ - 1);
  // Only the call's success counts; the protocol name it returns is not used.
  link.wireless = ::ioctl(socket, SIOCGIWNAME, &wireless) == 0;
}

// getifaddrs gives one entry per address, so entries are grouped by name: eth0 with two IPv4
// addresses becomes one interface with two pairs. An interface without an IPv4 address does not
// appear.
std::vector<LinuxInterface> readInterfaces() {
  std::vector<LinuxInterface> links;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return links;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Only IPv4 addresses that carry a network prefix.
    if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET) continue;
    auto known = std::find_if(links.begin(), links.end(),
                              [&](const LinuxInterface& i) { return i.name == entry->ifa_name; });
    if (known == links.end()) {
      known = links.insert(links.end(), LinuxInterface{});
      known->name = entry->ifa_name;
      known->up = entry->ifa_flags & IFF_UP;
      known->loopback = entry->ifa_flags & IFF_LOOPBACK;
    }
    const auto address =
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    const auto mask =
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    known->ipv4.emplace_back(address, std::popcount(mask));
  }
  freeifaddrs(list);

  // Without this socket the interfaces are still returned, with addresses and flags but no
  // hardware details.
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket >= 0) {
    for (LinuxInterface& link : links) describeInterface(socket, link);
    ::close(socket);
  }
  return links;
}

// The routing table of the calling thread's network namespace (/proc/net is the process's).
std::vector<LinuxRoute> readRoutes() {
  // The first path that opens decides, even if its table is empty; the second is tried only when
  // the thread's own cannot be opened.
  for (const char* path : {"/proc/thread-self/net/route", "/proc/net/route"}) {
    std::ifstream file(path);
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    return parseLinuxRoutes(text.str());
  }
  return {};
}

std::vector<LocalAddress> readLocalAddresses() {
  return fromLinuxInterfaces(readInterfaces(), readRoutes());
}

#endif

}  // namespace

std::string randomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no token without real randomness
  std::string token;
  for (unsigned char b : bytes) {
    // High half first, so the byte 0xA7 becomes "a7" and each byte gives exactly two characters.
    token += kLowerHexDigits[b >> 4];
    token += kLowerHexDigits[b & 0xF];
  }
  return token;
}

LocalAddresses listLocalAddresses() {
  return chooseLocalAddresses(readLocalAddresses(), defaultRouteSource());
}

std::string localIPv4() {
  LocalAddresses addresses = listLocalAddresses();
  return addresses.ranked.empty() ? std::string() : addresses.ranked.front().ip;
}

std::string sourceAddressTowards(const std::string& ip) {
  // Text that does not parse as IPv4 gives the same empty answer as a missing route.
  const auto target = parseIPv4(ip);
  if (!target) return {};
  const auto source = routeSourceTowards(asio::ip::address_v4(*target));
  return source ? dottedIPv4(*source) : std::string();
}

}  // namespace kivano
