// What the TV distributor certificate service is sent and how its answer is judged: the
// multipart form around the certification request, and the three outcomes of the answer.
// Pure text; the HTTPS exchange itself is in cert_service.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

// The header value; the boundary is quoted here and bare in the body, as the service expects.
inline constexpr std::string_view kCertRequestContentType =
    "multipart/form-data; boundary=\"*****\"";

// The form: five text fields, then the request as the file "distributor.csr".
std::string certRequestBody(std::string_view accessToken, std::string_view userId,
                            std::string_view csr);

// 401: the sign-in was not accepted (cause notAuthorized); 2xx with a certificate: the body
// unchanged; else an error that carries the status and the body (cause errorAnswer).
Result<std::string> judgeCertAnswer(unsigned status, std::string_view body);

}  // namespace kivano
