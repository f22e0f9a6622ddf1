/*
 * Turns adapter reports from Windows and Linux into one kind of address record, then filters and
 * ranks those records. Each system has its own path in: adapters or interfaces are classified, and
 * their IPv4 addresses become LocalAddress entries. chooseLocalAddresses keeps the private ones
 * and sorts them, and addressOnNetworkOf relies on that order by returning its first match. No
 * state is kept between calls; everything works on its arguments.
 */
#include "platform/local_addresses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>
#include <tuple>

#include "base/ipv4_text.h"
#include "base/utf16_text.h"

namespace kivano {
namespace {

// Values of the Windows headers, which a pure file cannot include.
constexpr std::uint32_t kIfOperStatusUp = 1;
constexpr std::uint32_t kIfTypeEthernet = 6;           // IF_TYPE_ETHERNET_CSMACD
constexpr std::uint32_t kIfTypePpp = 23;               // IF_TYPE_PPP
constexpr std::uint32_t kIfTypeSoftwareLoopback = 24;  // IF_TYPE_SOFTWARE_LOOPBACK
constexpr std::uint32_t kIfTypePropVirtual = 53;       // IF_TYPE_PROP_VIRTUAL: Wintun, WireGuard
constexpr std::uint32_t kIfTypeIeee80211 = 71;         // IF_TYPE_IEEE80211
constexpr std::uint32_t kIfTypeTunnel = 131;           // IF_TYPE_TUNNEL
constexpr std::uint32_t kMediumWirelessLan = 1;        // NdisPhysicalMediumWirelessLan
constexpr std::uint32_t kMediumNative80211 = 9;        // NdisPhysicalMediumNative802_11
constexpr std::uint32_t kMediumUnspecified = 0;        // NdisPhysicalMediumUnspecified
constexpr std::uint32_t kMedium8023 = 14;              // NdisPhysicalMedium802_3
constexpr std::uint16_t kWindowsInet = 2;              // AF_INET

// ARPHRD_* values of Linux' if_arp.h.
constexpr std::uint16_t kArpEther = 1;
constexpr std::array<std::uint16_t, 7> kArpTunnels = {
    512,    // PPP
    768,    // TUNNEL (IP in IP)
    769,    // TUNNEL6
    776,    // SIT
    778,    // IPGRE
    823,    // IP6GRE
    65534,  // NONE: tun devices, WireGuard
};

bool isWireless(AdapterKind kind) {
  return kind == AdapterKind::wireless;
}
// "other" counts as hardware because both classifiers give it only to adapters that have already
// passed their hardware test.
bool isHardware(AdapterKind kind) {
  return kind == AdapterKind::wired || kind == AdapterKind::wireless || kind == AdapterKind::other;
}

// Builds the network mask in host order: for 24, 0xFFFFFFFF >> 24 is 0xFF, and its complement is
// 0xFFFFFF00. A prefix outside 1 to 32 is treated as 24. 32 is handled apart because shifting a
// 32-bit value by 32 is undefined.
std::uint32_t maskOf(int prefixLength) {
  if (prefixLength < 1 || prefixLength > 32) prefixLength = 24;
  return prefixLength == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength);
}

// The order of the tests matters. Tunnels are recognised first, since one without a hardware
// interface would otherwise come out as virtual and rank above its place.
AdapterKind windowsKind(const WindowsAdapter& adapter) {
  if (adapter.tunnelType != 0 || adapter.ifType == kIfTypeTunnel || adapter.ifType == kIfTypePpp ||
      adapter.ifType == kIfTypePropVirtual) {
    return AdapterKind::tunnel;
  }
  // The flag is also false when its lookup failed, so such an adapter counts as virtual.
  if (!adapter.hardwareInterface) return AdapterKind::virtualAdapter;
  if (adapter.ifType == kIfTypeIeee80211 || adapter.physicalMediumType == kMediumWirelessLan ||
      adapter.physicalMediumType == kMediumNative80211) {
    return AdapterKind::wireless;
  }
  // The Ethernet type alone does not make an adapter wired: one that reports some other medium
  // ends as "other".
  const bool wiredMedium =
      adapter.physicalMediumType == kMediumUnspecified || adapter.physicalMediumType == kMedium8023;
  return adapter.ifType == kIfTypeEthernet && wiredMedium ? AdapterKind::wired : AdapterKind::other;
}

// The driver is checked besides the hardware type because a tap device presents itself as Ethernet
// and would not be found among the tunnel types.
AdapterKind linuxKind(const LinuxInterface& link) {
  const bool tunnelType =
      std::find(kArpTunnels.begin(), kArpTunnels.end(), link.hardwareType) != kArpTunnels.end();
  if (tunnelType || link.driver == "tun") return AdapterKind::tunnel;  // tun and tap
  // Software devices (veth, bridges, vboxnet) report no bus address of their own.
  const bool hardware = !link.busInfo.empty() && link.busInfo != "N/A";
  if (!hardware) return AdapterKind::virtualAdapter;
  if (link.wireless) return AdapterKind::wireless;
  return link.hardwareType == kArpEther ? AdapterKind::wired : AdapterKind::other;
}

}  // namespace

std::string describeAddresses(const LocalAddresses& addresses) {
  std::string out;
  for (const LocalAddress& a : addresses.ranked) {
    if (!out.empty()) out += "; ";
    out += a.ip + "/" + std::to_string(a.prefixLength) + " " + std::string(kindName(a.kind)) +
           " \"" + a.adapter + "\"";
    if (a.hasGateway) out += " gateway";
    if (a.metric != 0) out += " metric " + std::to_string(a.metric);
  }
  if (out.empty()) out = "none";
  // Stands apart from the list: with no private address at all, the text can read "none; a VPN
  // holds the default route".
  if (addresses.tunnelHoldsDefaultRoute) out += "; a VPN holds the default route";
  return out;
}

std::string_view kindName(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::wired:
      return "wired";
    case AdapterKind::wireless:
      return "wireless";
    case AdapterKind::virtualAdapter:
      return "virtual";
    case AdapterKind::tunnel:
      return "tunnel";
    case AdapterKind::other:
      break;
  }
  return "other";
}

bool isPrivateIPv4(std::uint32_t address) {
  return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
         (address >> 16) == ((192u << 8) | 168u);
}

void rankLocalAddresses(std::vector<LocalAddress>& addresses) {
  // Tuples compare from left to right and false sorts before true, so each field is phrased as a
  // drawback. A virtual adapter with a gateway (false, false, true, ...) thus comes before a wired
  // one without (false, true, false, ...).
  auto key = [](const LocalAddress& a) {
    return std::make_tuple(a.kind == AdapterKind::tunnel, !a.hasGateway, !isHardware(a.kind),
                           a.metric, isWireless(a.kind));
  };
  std::stable_sort(addresses.begin(), addresses.end(),
                   [&](const LocalAddress& a, const LocalAddress& b) { return key(a) < key(b); });
}

LocalAddresses chooseLocalAddresses(std::vector<LocalAddress> all,
                                    std::optional<std::uint32_t> routeSource) {
  LocalAddresses chosen;
  for (LocalAddress& address : all) {
    const auto number = parseIPv4(address.ip);
    if (!number) continue;
    if (routeSource && *number == *routeSource && address.kind == AdapterKind::tunnel) {
      chosen.tunnelHoldsDefaultRoute = true;
    }
    if (isPrivateIPv4(*number)) chosen.ranked.push_back(std::move(address));
  }
  rankLocalAddresses(chosen.ranked);
  return chosen;
}

std::optional<LocalAddress> addressOnNetworkOf(const std::vector<LocalAddress>& ranked,
                                               std::string_view ip) {
  const auto target = parseIPv4(ip);
  if (!target) return std::nullopt;
  for (const LocalAddress& candidate : ranked) {
    const auto own = parseIPv4(candidate.ip);
    const std::uint32_t mask = maskOf(candidate.prefixLength);
    if (own && (*own & mask) == (*target & mask)) return candidate;
  }
  return std::nullopt;
}

std::vector<LocalAddress> fromWindowsAdapters(const std::vector<WindowsAdapter>& adapters) {
  std::vector<LocalAddress> out;
  for (const WindowsAdapter& adapter : adapters) {
    if (adapter.operStatus != kIfOperStatusUp || adapter.ifType == kIfTypeSoftwareLoopback) {
      continue;
    }
    const bool gateway = std::any_of(
        adapter.gatewayAddresses.begin(), adapter.gatewayAddresses.end(),
        [](const WindowsSocketAddress& g) { return g.family == kWindowsInet && g.ipv4 != 0; });
    const AdapterKind kind = windowsKind(adapter);
    const std::string name = utf8FromUtf16(adapter.friendlyName);
    for (const WindowsSocketAddress& unicast : adapter.unicastAddresses) {
      if (unicast.family != kWindowsInet) continue;
      out.push_back({dottedIPv4(unicast.ipv4), unicast.onLinkPrefixLength, name, kind, gateway,
                     adapter.ipv4Metric});
    }
  }
  return out;
}

std::vector<LinuxRoute> parseLinuxRoutes(std::string_view table) {
  std::vector<LinuxRoute> routes;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string link, destination, gateway, flags, refCnt, use, metric, mask;
    // The columns are read by position up to the mask; a row with fewer than eight is dropped, and
    // anything after the mask is ignored.
    if (!(fields >> link >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) {
      continue;
    }
    LinuxRoute route;
    route.link = link;
    // Addresses stand in hexadecimal in the kernel's byte order: for 0 and 0 that never matters.
    auto hex = [](const std::string& text, std::uint32_t& value) {
      // from_chars stops quietly at the first character that does not fit, so the end is checked
      // too: "00zz" would otherwise pass as 0.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
      return ec == std::errc() && end == text.data() + text.size();
    };
    std::uint32_t metricValue = 0;
    auto [end, ec] = std::from_chars(metric.data(), metric.data() + metric.size(), metricValue);
    // The metric, unlike the addresses, is decimal. A link of "*" names no interface, so no
    // address could be matched to that row.
    if (!hex(destination, route.destination) || !hex(mask, route.mask) || ec != std::errc() ||
        end != metric.data() + metric.size() || link == "*") {
      continue;
    }
    route.metric = metricValue;
    routes.push_back(std::move(route));
  }
  return routes;
}

std::vector<LocalAddress> fromLinuxInterfaces(const std::vector<LinuxInterface>& links,
                                              const std::vector<LinuxRoute>& routes) {
  std::vector<LocalAddress> out;
  for (const LinuxInterface& link : links) {
    if (!link.up || link.loopback) continue;
    // With a default route of metric 100 and another route of metric 50, the interface gets 100;
    // without the default route it gets 50, and with no routes 0. Of several default routes the
    // lowest metric counts.
    std::optional<std::uint32_t> defaultMetric, lowestMetric;
    for (const LinuxRoute& route : routes) {
      if (route.link != link.name) continue;
      lowestMetric = std::min(lowestMetric.value_or(route.metric), route.metric);
      // Both must be zero: a destination of 0 with a non-zero mask is not the default route.
      if (route.destination == 0 && route.mask == 0) {
        defaultMetric = std::min(defaultMetric.value_or(route.metric), route.metric);
      }
    }
    const AdapterKind kind = linuxKind(link);
    for (const auto& [address, prefix] : link.ipv4) {
      out.push_back({dottedIPv4(address), prefix, link.name, kind, defaultMetric.has_value(),
                     defaultMetric.value_or(lowestMetric.value_or(0))});
    }
  }
  return out;
}

}  // namespace kivano
