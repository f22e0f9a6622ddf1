/*
 * Turns PEM text into an OpenSSL certificate object, then its end of validity into a plain date,
 * returning an Error from whichever step fails.
 */
#include "signing/cert_validity.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>

namespace kivano {

Result<std::string> certificateEndDate(std::string_view pem) {
  if (pem.size() > INT_MAX) return Error{"certificate text too large"};
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return Error{"cannot read the certificate"};
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!certificate) {
    // A failed parse leaves entries in OpenSSL's error queue for this thread, where a later
    // openSslError() would report them for an unrelated failure.
    ERR_clear_error();
    return Error{"no certificate in the answer"};
  }
  // Points into the certificate, so it is not freed separately and must be read while the
  // certificate lives.
  const ASN1_TIME* notAfter = X509_get0_notAfter(certificate.get());
  std::tm end{};
  if (!notAfter || ASN1_TIME_to_tm(notAfter, &end) != 1) {
    ERR_clear_error();
    return Error{"the certificate's end of validity cannot be read"};
  }
  char date[40];  // room for any int year
  // tm_year counts from 1900 and tm_mon from 0: 130, 0 and 5 give "2030-01-05".
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", end.tm_year + 1900, end.tm_mon + 1,
                end.tm_mday);
  return std::string(date);
}

}  // namespace kivano
