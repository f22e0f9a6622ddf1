/*
 * Builds the multipart body that carries the credentials and the certification request, and sorts
 * the answer into a certificate or one of two errors.
 */
#include "signing/cert_request_form.h"

namespace kivano {
namespace {

// Must stay equal to the boundary in kCertRequestContentType, which repeats it as a literal.
constexpr std::string_view kBoundary = "*****";

// Each field brings its own opening delimiter and closing line break, so fields are simply
// appended one after another.
std::string textField(std::string_view name, std::string_view value) {
  std::string field = "--";
  field += kBoundary;
  field += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: form-data; name=";
  field += name;
  field += "\r\n\r\n";
  field += value;
  field += "\r\n";
  return field;
}

}  // namespace

std::string certRequestBody(std::string_view accessToken, std::string_view userId,
                            std::string_view csr) {
  std::string body = textField("access_token", accessToken);
  body += textField("user_id", userId);
  body += textField("privilege_level", "Public");
  body += textField("developer_type", "Individual");
  body += textField("platform", "VD");
  body += "--";
  body += kBoundary;
  body +=
      "\r\nContent-Disposition: form-data; name=csr; filename=distributor.csr; "
      "filename*=utf-8''distributor.csr\r\n\r\n";
  body += csr;
  // This line break belongs to the delimiter, not to the request; the "--" after the boundary ends
  // the form.
  body += "\r\n--";
  body += kBoundary;
  body += "--\r\n";
  return body;
}

Result<std::string> judgeCertAnswer(unsigned status, std::string_view body) {
  if (status == 401) {
    return Error{
        "Samsung girişiniz doğrulanamadı. Tekrar deneyip Samsung hesabınızla yeniden giriş yapın.",
        ErrorCause::notAuthorized};
  }
  // Success status alone is not enough: 200 with the body "denied" falls through to the error
  // ending "(HTTP 200): denied".
  if (status >= 200 && status <= 299 && body.find("BEGIN CERTIFICATE") != std::string_view::npos) {
    return std::string(body);
  }
  std::string message = "Samsung sertifika sunucusu hatası (HTTP ";
  message += std::to_string(status);
  message += "): ";
  message += body;
  return Error{std::move(message), ErrorCause::errorAnswer};
}

}  // namespace kivano
