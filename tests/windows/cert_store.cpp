// Windows-only helper for the Wine checks: adds a certificate (DER or PEM file) to one of the
// current user's system certificate stores, as an administrator or Windows Update would.
// Usage: kivano-cert-store STORE FILE    (STORE: ROOT, CA, Disallowed, ...)
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: kivano-cert-store STORE FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A PEM file is decoded; anything else is taken as DER.
  std::vector<BYTE> der(text.begin(), text.end());
  DWORD size = 0;
  if (CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                           nullptr, &size, nullptr, nullptr)) {
    der.resize(size);
    CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
  }
  HCERTSTORE store = CertOpenSystemStoreW(0, argv[1]);
  if (!store || !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                  static_cast<DWORD>(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    std::fprintf(stderr, "cannot add the certificate: error 0x%08lX\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  CertCloseStore(store, 0);
  std::puts("added");
  return 0;
}
