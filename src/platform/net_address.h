// Per-run identity of the wizard and this computer's addresses: the command token, every
// private IPv4 address of this computer ranked (the system calls; the decisions are in
// local_addresses.h), and the source address the system would use toward an address.
#pragma once

#include <string>

#include "platform/local_addresses.h"

namespace kivano {

// 32 lowercase hexadecimal characters from 16 bytes of the system's cryptographic random source.
std::string randomToken();

// This computer's private IPv4 addresses, read from the system now, ranked; nothing is sent.
LocalAddresses listLocalAddresses();

// This computer's address as dotted text: the first of listLocalAddresses(), or empty text.
std::string localIPv4();

// The local address of the system's route toward `ip` (a dotted IPv4 address), learnt from a
// UDP socket that is connected and closed without sending; empty when there is no route.
std::string sourceAddressTowards(const std::string& ip);

}  // namespace kivano
