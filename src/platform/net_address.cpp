#include "platform/net_address.h"

#include <openssl/rand.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#if defined(_WIN32)
#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace kivano {
namespace {

namespace asio = boost::asio;

// Connecting a UDP socket sends nothing: the system only picks the outgoing route and its
// local address. Any routable public address serves as the far end.
std::string routeAddress() {
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(asio::ip::udp::v4(), ec);
  if (ec) return {};
  socket.connect({asio::ip::make_address_v4("8.8.8.8"), 80}, ec);
  if (ec) return {};
  auto local = socket.local_endpoint(ec).address();
  if (ec) return {};
  if (local.is_v6() && local.to_v6().is_v4_mapped()) {
    local = asio::ip::make_address_v4(asio::ip::v4_mapped, local.to_v6());
  }
  if (!local.is_v4() || !isPrivateIPv4(local.to_v4().to_uint())) return {};
  return local.to_v4().to_string();
}

std::string dotted(unsigned long hostOrder) {
  return asio::ip::address_v4(static_cast<asio::ip::address_v4::uint_type>(hostOrder)).to_string();
}

#if defined(_WIN32)

std::string interfaceAddress() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return {};
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (!address || address->sa_family != AF_INET || unicast->OnLinkPrefixLength == 0) continue;
      unsigned long ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
      if (isPrivateIPv4(ip)) return dotted(ip);
    }
  }
  return {};
}

#else

std::string interfaceAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    // Only addresses that carry a network prefix.
    if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET) continue;
    unsigned long ip =
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    if (isPrivateIPv4(ip)) found = dotted(ip);
  }
  freeifaddrs(list);
  return found;
}

#endif

}  // namespace

bool isPrivateIPv4(unsigned long address) {
  return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
         (address >> 16) == ((192u << 8) | 168u);
}

std::string randomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no token without real randomness
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 0xF];
  }
  return token;
}

std::string localIPv4() {
  std::string address = routeAddress();
  return address.empty() ? interfaceAddress() : address;
}

}  // namespace kivano
