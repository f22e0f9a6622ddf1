// The three outside-service values. Compiled-in defaults (CMake cache variables) that the
// environment variables of the same name override. A host may carry a port ("127.0.0.1:8443").
#pragma once

#include <string>

namespace kivano {

std::string accountHost();      // KIVANO_ACCOUNT_HOST, the Samsung account service
std::string signinServiceId();  // KIVANO_SIGNIN_SERVICE_ID, ten lowercase letters and digits
std::string certHost();         // KIVANO_CERT_HOST, the TV distributor certificate service

}  // namespace kivano
