// Until when a certificate holds: the end of validity (notAfter) of the first certificate in a PEM
// text, as the date the page shows. Reads the certificate with OpenSSL; nothing is checked.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

// "YYYY-MM-DD" of the first certificate's notAfter, in UTC.
Result<std::string> certificateEndDate(std::string_view pem);

}  // namespace kivano
