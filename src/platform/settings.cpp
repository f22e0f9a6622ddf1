/*
 * Reads the environment anew on each call, falling back to the compiled-in default.
 */
#include "platform/settings.h"

#include <cstdlib>

namespace kivano {
namespace {

std::string setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A variable set to empty text counts as unset, so it cannot blank out a host.
  return value && *value ? value : fallback;
}

}  // namespace

std::string accountHost() {
  return setting("KIVANO_ACCOUNT_HOST", KIVANO_DEFAULT_ACCOUNT_HOST);
}
std::string signinServiceId() {
  return setting("KIVANO_SIGNIN_SERVICE_ID", KIVANO_DEFAULT_SIGNIN_SERVICE_ID);
}
std::string certHost() {
  return setting("KIVANO_CERT_HOST", KIVANO_DEFAULT_CERT_HOST);
}

}  // namespace kivano
