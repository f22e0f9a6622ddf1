#include "platform/tls_trust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "base/exception_text.h"
#include "platform/cpu_pool.h"
#include "platform/log.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs, and after OpenSSL's headers: wincrypt.h defines macros such
// as X509_NAME that clash with OpenSSL's declarations.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <wincrypt.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files.h"
#endif

namespace kivano {
namespace {

#if defined(_WIN32)

// Root certificates and revocation lists that Windows fetches while building the chain: the
// whole certificate request has 40 s.
constexpr DWORD kUrlRetrievalTimeoutMs = 15000;

struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
struct CertificateFreer {
  void operator()(const CERT_CONTEXT* certificate) const {
    CertFreeCertificateContext(certificate);
  }
};
struct ChainFreer {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Store = std::unique_ptr<void, StoreCloser>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

std::vector<unsigned char> derBytes(X509* certificate) {
  const int size = i2d_X509(certificate, nullptr);
  if (size <= 0) return {};
  std::vector<unsigned char> der(static_cast<std::size_t>(size));
  unsigned char* out = der.data();
  i2d_X509(certificate, &out);
  return der;
}

std::string hex32(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// True when a certificate of the chain sits in the system's Disallowed store. The chain engine
// of current Windows marks such a chain itself (CERT_TRUST_IS_EXPLICIT_DISTRUST); looking the
// elements up as well keeps the distrust where an engine does not.
bool chainHoldsDisallowed(const CERT_CHAIN_CONTEXT* chain) {
  Store disallowed(CertOpenSystemStoreW(0, L"Disallowed"));
  if (!disallowed || chain->cChain == 0) return false;
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  for (DWORD i = 0; i < simple->cElement; ++i) {
    const CERT_CONTEXT* element = simple->rgpElement[i]->pCertContext;
    const CERT_CONTEXT* found = CertFindCertificateInStore(disallowed.get(), X509_ASN_ENCODING, 0,
                                                           CERT_FIND_EXISTING, element, nullptr);
    if (found) {
      CertFreeCertificateContext(found);
      return true;
    }
  }
  return false;
}

// Builds the chain from the server's certificate and the intermediates it sent, with the
// system's stores, and checks it with the SSL server policy for the host name (an address literal
// is checked by the caller: the policy matches names only).
ChainVerdict windowsVerdict(X509* leaf, STACK_OF(X509) * intermediates,
                            const std::string& dnsName) {
  ChainVerdict verdict;
  verdict.error = X509_V_ERR_UNSPECIFIED;
  const std::vector<unsigned char> leafDer = derBytes(leaf);
  Certificate certificate(CertCreateCertificateContext(X509_ASN_ENCODING, leafDer.data(),
                                                       static_cast<DWORD>(leafDer.size())));
  Store sent(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!certificate || !sent) {
    verdict.detail = "the certificate cannot be handed to Windows";
    return verdict;
  }
  for (int i = 0; i < sk_X509_num(intermediates); ++i) {
    const std::vector<unsigned char> der = derBytes(sk_X509_value(intermediates, i));
    CertAddEncodedCertificateToStore(sent.get(), X509_ASN_ENCODING, der.data(),
                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS,
                                     nullptr);
  }

  LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
  parameters.dwUrlRetrievalTimeout = kUrlRetrievalTimeoutMs;
  const CERT_CHAIN_CONTEXT* built = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, sent.get(), &parameters,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                   CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                               nullptr, &built)) {
    verdict.detail = "CertGetCertificateChain failed: " + hex32(GetLastError());
    return verdict;
  }
  Chain chain(built);

  std::wstring wideName = wideFromUtf8(dnsName);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = dnsName.empty() ? nullptr : wideName.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  // A revocation server that cannot be reached does not stop the install; a revoked
  // certificate does.
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    verdict.detail = "CertVerifyCertificateChainPolicy failed: " + hex32(GetLastError());
    return verdict;
  }

  const DWORD trust = chain->TrustStatus.dwErrorStatus;
  verdict.detail = "chain status " + hex32(trust) + ", SSL policy " + hex32(status.dwError);
  const bool disallowed =
      (trust & CERT_TRUST_IS_EXPLICIT_DISTRUST) || chainHoldsDisallowed(chain.get());
  if (disallowed) {
    verdict.error = X509_V_ERR_CERT_REJECTED;
    verdict.detail += ", a certificate of the chain is in the Disallowed store";
    return verdict;
  }
  // CERT_TRUST_SSL_TIME_VALID is an information bit that some engines report among the errors.
  constexpr DWORD kRevocationUnknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                       CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_SSL_TIME_VALID;
  // The chain's own errors count even where the policy passes it: Wine's SSL policy, for one,
  // accepts a chain that ends at an issuer it never found.
  const DWORD chainErrors = trust & ~kRevocationUnknown;
  const bool onlyRootUnknown =
      chainErrors != 0 &&
      (chainErrors & ~(CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) == 0;
  const int chainError = chainErrors == 0  ? X509_V_OK
                         : onlyRootUnknown ? X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
                                           : X509_V_ERR_CERT_UNTRUSTED;
  verdict.onlyRootUnknown = onlyRootUnknown;
  switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK:
    case CRYPT_E_NO_REVOCATION_CHECK:
    case CRYPT_E_REVOCATION_OFFLINE:
    case CERT_E_REVOCATION_FAILURE:
      // Revocation that cannot be checked is what the policy flag above lets pass, where a
      // policy does not apply the flag itself.
      verdict.error = chainError;
      break;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
      verdict.error = X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
      break;
    case CERT_E_EXPIRED:
      verdict.error = X509_V_ERR_CERT_HAS_EXPIRED;
      break;
    case CRYPT_E_REVOKED:
      verdict.error = X509_V_ERR_CERT_REVOKED;
      break;
    case CERT_E_CN_NO_MATCH:
      verdict.error = X509_V_ERR_HOSTNAME_MISMATCH;
      break;
    case CERT_E_WRONG_USAGE:
      verdict.error = X509_V_ERR_INVALID_PURPOSE;
      break;
    default:
      verdict.error = X509_V_ERR_CERT_UNTRUSTED;
      break;
  }
  return verdict;
}

// The Windows answer for one chain, on the CPU pool: the chain engine's verdict and the name.
ChainVerdict windowsChainVerdict(const PeerChain& chain) {
  if (chain.dnsName.empty() && chain.address.empty()) {
    return {X509_V_ERR_HOSTNAME_MISMATCH, "no host name to check the certificate against"};
  }
  X509* leaf = chain.leaf.get();
  ChainVerdict verdict = windowsVerdict(leaf, chain.intermediates.get(), chain.dnsName);
  // The name is checked here as well: a policy may stop at its first complaint (Wine's stops at
  // an unknown revocation status, which is let pass above) before it reaches the name.
  const std::string& name = chain.dnsName;
  const bool named = name.empty()
                         ? X509_check_ip_asc(leaf, chain.address.c_str(), 0) == 1
                         : X509_check_host(leaf, name.c_str(), name.size(),
                                           X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
  if (verdict.error == X509_V_OK && !named) {
    verdict.error = name.empty() ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH;
    verdict.detail += ", the certificate does not name the server";
  }
  return verdict;
}

#endif

std::mutex verifierMutex;
ChainVerifier& configuredVerifier() {
  static ChainVerifier verifier;  // guarded by verifierMutex
  return verifier;
}

ChainVerifier systemVerifier() {
  std::lock_guard lock(verifierMutex);
  if (configuredVerifier()) return configuredVerifier();
#if defined(_WIN32)
  return windowsChainVerdict;
#else
  return {};
#endif
}

// A connection's chain between the two calls of the verification callback: recorded by the
// first, judged off the I/O thread, applied by the second. Owned by the SSL object.
struct PendingChain {
  ChainVerifier verifier;
  std::shared_ptr<const PeerChain> chain;
  std::optional<ChainVerdict> verdict;
};

template <class T>
void freeExData(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<T*>(data);
}

int pendingIndex() {
  static const int index =
      SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeExData<PendingChain>);
  return index;
}

int verifierIndex() {
  static const int index =
      SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeExData<ChainVerifier>);
  return index;
}

PendingChain* pendingOf(SSL* ssl) {
  return static_cast<PendingChain*>(SSL_get_ex_data(ssl, pendingIndex()));
}

std::shared_ptr<const PeerChain> recordChain(X509_STORE_CTX* context) {
  auto chain = std::make_shared<PeerChain>();
  X509* leaf = X509_STORE_CTX_get0_cert(context);
  X509_up_ref(leaf);
  chain->leaf.reset(leaf, X509_free);
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(context);
  chain->intermediates.reset(
      sent ? X509_chain_up_ref(sent) : sk_X509_new_null(),
      [](STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); });
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
  const char* dnsName = X509_VERIFY_PARAM_get0_host(parameters, 0);
  // Without an address the call queues an error, which the handshake would report instead.
  ERR_set_mark();
  char* address = dnsName ? nullptr : X509_VERIFY_PARAM_get1_ip_asc(parameters);
  ERR_pop_to_mark();
  chain->dnsName = dnsName ? dnsName : "";
  chain->address = address ? address : "";
  OPENSSL_free(address);
  return chain;
}

bool hasTestAnchors(X509_STORE_CTX* context) {
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(X509_STORE_CTX_get0_store(context));
  return objects && sk_X509_OBJECT_num(objects) > 0;
}

// Replaces OpenSSL's chain verification for the whole handshake. The first call records the
// server's chain and stops the handshake (SSL_set_retry_verify); the caller has the judge look
// at it off the I/O thread and shakes hands again, and the second call applies the verdict. Only
// a chain whose root the judge does not know, and holds nothing else against, is tried once more
// against the test anchors of SSL_CERT_FILE, by OpenSSL.
int verifyDeferred(X509_STORE_CTX* context, void* verifier) {
  SSL* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
  PendingChain* pending = ssl ? pendingOf(ssl) : nullptr;
  if (ssl && !pending) {
    pending = new PendingChain{*static_cast<ChainVerifier*>(verifier), nullptr, std::nullopt};
    if (!SSL_set_ex_data(ssl, pendingIndex(), pending)) {
      delete pending;
      pending = nullptr;
    }
  }
  if (!pending) {
    X509_STORE_CTX_set_error(context, X509_V_ERR_UNSPECIFIED);
    return 0;
  }
  if (!pending->verdict) {
    pending->chain = recordChain(context);
    if (SSL_set_retry_verify(ssl)) return 1;
    pending->verdict = ChainVerdict{X509_V_ERR_UNSPECIFIED,
                                    "the handshake cannot wait for the "
                                    "verdict"};
  }

  const ChainVerdict verdict = *pending->verdict;
  const std::string server =
      pending->chain->dnsName.empty() ? pending->chain->address : pending->chain->dnsName;
  if (verdict.error == X509_V_OK) {
    logLine("TLS: Windows trusts the certificate of " + server + ": " + verdict.detail);
    return 1;
  }
  if (verdict.onlyRootUnknown && hasTestAnchors(context) && X509_verify_cert(context) == 1) {
    logLine("TLS: certificate of " + server +
            " trusted through SSL_CERT_FILE (Windows: " + verdict.detail + ")");
    return 1;
  }
  logLine("TLS: Windows refused the certificate of " + server + ": " + verdict.detail);
  X509_STORE_CTX_set_error(context, verdict.error);
  return 0;
}

// What a judge says, also when it threw.
ChainVerdict judged(const PendingChain& pending) {
  try {
    return pending.verifier(*pending.chain);
  } catch (...) {
    return {X509_V_ERR_UNSPECIFIED,
            "the chain could not be judged: " + describeException(std::current_exception())};
  }
}

}  // namespace

void setChainVerifier(ChainVerifier verifier) {
  std::lock_guard lock(verifierMutex);
  configuredVerifier() = std::move(verifier);
}

bool awaitsChainVerdict(SSL* ssl) {
  const PendingChain* pending = pendingOf(ssl);
  return SSL_want_retry_verify(ssl) && pending && pending->chain && !pending->verdict;
}

boost::asio::awaitable<void> judgeChain(SSL* ssl) {
  PendingChain* pending = pendingOf(ssl);
  if (!pending || !pending->chain || pending->verdict) co_return;
  // The judge works on its own copies; the SSL object waits with the handshake.
  PendingChain copy{pending->verifier, pending->chain, std::nullopt};
  ChainVerdict verdict = co_await onCpuPool<ChainVerdict>([&copy] { return judged(copy); });
  pendingOf(ssl)->verdict = std::move(verdict);
}

void judgeChainNow(SSL* ssl) {
  PendingChain* pending = pendingOf(ssl);
  if (pending && pending->chain && !pending->verdict) pending->verdict = judged(*pending);
}

void useSystemVerification(boost::asio::ssl::context& context, const std::string& host) {
  SSL_CTX* native = context.native_handle();
  X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(native);
  X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (!X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str())) {
    X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());
  }
  context.set_verify_mode(boost::asio::ssl::verify_peer);
  boost::system::error_code ignored;
#if defined(_WIN32)
  // Never OpenSSL's default paths: compiled in on the build machine, on Windows they name a
  // directory that any user could create and fill with a CA of their own.
  const char* testAnchors = std::getenv("SSL_CERT_FILE");
  if (testAnchors && *testAnchors) context.load_verify_file(testAnchors, ignored);
#else
  context.set_default_verify_paths(ignored);
#endif
  ChainVerifier verifier = systemVerifier();
  if (!verifier) return;  // OpenSSL judges, inside the handshake
  auto* kept = new ChainVerifier(std::move(verifier));
  if (!SSL_CTX_set_ex_data(native, verifierIndex(), kept)) {
    delete kept;
    return;
  }
  SSL_CTX_set_cert_verify_callback(native, verifyDeferred, kept);
}

}  // namespace kivano
