// The self-test command line: each install stage run alone, without the wizard. Results go to
// standard output, failures to standard error as "error: MESSAGE"; the exit code is 0 or 1.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "signing/rsa_key.h"

namespace kivano {

// args[0] is the mode word ("-selftest-csr", ...); the rest are its positional arguments.
int selftest(const std::vector<std::string>& args);

// Reads a private key file: one RSA key in PKCS #8 DER form (raw bytes, not PEM text).
Result<PrivateKey> loadKey(const std::string& path);

}  // namespace kivano
