// Per-run identity of the wizard: the command token and this computer's private IPv4 address.
#pragma once

#include <string>

namespace kivano {

// 32 lowercase hexadecimal characters from 16 bytes of the system's cryptographic random source.
std::string randomToken();

// This computer's private IPv4 address (10/8, 172.16/12, 192.168/16) as dotted text: the local
// address of the default route if that is private, else the first private address of an
// interface that is up and not loopback; empty text when there is none.
std::string localIPv4();

// True for addresses in 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
bool isPrivateIPv4(unsigned long address);

}  // namespace kivano
