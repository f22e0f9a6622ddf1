// The certification request (PKCS #10, PEM) that asks the distributor certificate service for a
// certificate bound to one TV: subject "TizenSDK" with the account's e-mail, and the TV's DUID in
// the subject alternative name. Encoded element by element with our own DER encoder so that the
// service gets exactly the layout it knows; signed with SHA-512 RSA.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "signing/rsa_key.h"

namespace kivano {

// The same key, e-mail and DUID always give the same text (PKCS #1 v1.5 needs no randomness).
Result<std::string> generateDistributorCSR(const PrivateKey& key, std::string_view email,
                                           std::string_view duid);

}  // namespace kivano
