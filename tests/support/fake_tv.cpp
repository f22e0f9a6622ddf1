/*
 * Plays a TV for a host that speaks a packet protocol of CNXN, OPEN, OKAY, WRTE and CLSE, with an
 * HTTP information service beside it when asked. The FakeTV constructor opens the listening
 * sockets and starts one thread, which runs all connections as coroutines: an accept loop per
 * socket hands them to a Session or an InfoSession. These take their behaviour from the options in
 * the shared State, record what happened under its mutex and report it with the mutex released. A
 * test reads that record from its own thread through accessors that lock the same mutex.
 */
#include "support/fake_tv.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kivano::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
// Each awaited operation returns its error code as the tuple's first part instead of throwing, so
// the end of a connection is an ordinary result that the coroutines test for.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// The fake's own packet code, written apart from the product's so that one judges the other.
constexpr std::uint32_t word(const char (&letters)[5]) {
  // The first letter goes into the lowest byte, so CNXN is 0x4e584e43 and putWord() sends it as
  // the letters in reading order. Going through std::uint8_t keeps a char with its top bit set
  // from filling the higher bytes with ones.
  return std::uint32_t(std::uint8_t(letters[0])) | std::uint32_t(std::uint8_t(letters[1])) << 8 |
         std::uint32_t(std::uint8_t(letters[2])) << 16 |
         std::uint32_t(std::uint8_t(letters[3])) << 24;
}
constexpr std::uint32_t CNXN = word("CNXN"), OPEN = word("OPEN"), OKAY = word("OKAY"),
                        WRTE = word("WRTE"), CLSE = word("CLSE"), AUTH = word("AUTH");

void putWord(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint32_t getWord(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A header of six words, 24 bytes in all, then the payload: the command, its two arguments, the
// length, the sum of the payload's bytes and the command inverted. The length is a parameter of
// its own so that a packet can announce more than it carries; send() passes the true size.
std::string packet(std::uint32_t cmd, std::uint32_t arg0, std::uint32_t arg1,
                   std::string_view payload, std::uint32_t announcedLength) {
  std::string out;
  putWord(out, cmd);
  putWord(out, arg0);
  putWord(out, arg1);
  putWord(out, announcedLength);
  std::uint32_t sum = 0;
  for (char c : payload) sum += static_cast<unsigned char>(c);
  putWord(out, sum);
  putWord(out, ~cmd);
  out.append(payload);
  return out;
}

struct Packet {
  std::uint32_t cmd, arg0, arg1;
  std::string payload;
  std::size_t length = 0;  // of the payload, also when it was appended elsewhere
};

// End of a complete sync request (after its DONE record), or none while it is incomplete.
std::optional<std::size_t> syncRequestEnd(std::string_view request) {
  // A record is a four-letter name, a length and that many bytes, so a DATA record of 5 bytes
  // moves at on by 13. When its bytes have not all come yet, at lands beyond the end and the loop
  // stops without an answer. The word after DONE is skipped, not taken as a length.
  for (std::size_t at = 0; at + 8 <= request.size();) {
    if (request.compare(at, 4, "DONE") == 0) return at + 8;
    at += 8 + std::size_t{getWord(request, at + 4)};
  }
  return std::nullopt;
}

struct PushedFile {
  std::string path;
  std::size_t size = 0;
  std::string bytes;  // only when asked for
};

// What a complete sync request carries.
PushedFile unpackSyncRequest(std::string_view request, bool withBytes) {
  PushedFile pushed;
  for (std::size_t at = 0; at + 8 <= request.size() && request.compare(at, 4, "DONE") != 0;) {
    std::uint32_t n = getWord(request, at + 4);
    std::string_view body = request.substr(at + 8, n);
    // Cuts at the last comma, so a path with a comma of its own stays whole: /tmp/a,b,33206 gives
    // /tmp/a,b. Without one, rfind() returns npos and all of the body is the path.
    if (request.compare(at, 4, "SEND") == 0) pushed.path = body.substr(0, body.rfind(','));
    if (request.compare(at, 4, "DATA") == 0) {
      pushed.size += body.size();
      if (withBytes) pushed.bytes.append(body);
    }
    at += 8 + n;
  }
  return pushed;
}

// An option left empty must match no service, while starts_with() says true for an empty prefix.
bool startsWith(std::string_view text, std::string_view prefix) {
  return !prefix.empty() && text.starts_with(prefix);
}

}  // namespace

// Options and what was recorded; shared by the sessions, which may outlive nothing but the
// I/O context that runs them.
struct FakeTV::State {
  explicit State(FakeTVOptions o) : options(std::move(o)) {}

  // Const, so that any thread may read it without the mutex; sessions keep references into it.
  const FakeTVOptions options;
  // Written before the fake's thread starts and only read afterwards, as are the information ports
  // and the TLS context below, so none of them needs the mutex.
  unsigned short port = 0;

  mutable std::mutex mu;  // guards what is recorded below
  int connections = 0;
  std::vector<std::string> services;
  std::string pushRequest;  // the last complete sync request, as it came
  std::vector<std::size_t> pushPacketSizes;
  int installs = 0;
  std::chrono::steady_clock::time_point firstInstall;  // when the first install run started
  int closedOnOpen = 0;                                // OPENs answered with CLSE for closeOnOpen
  int infoHttpConnections = 0;
  int infoTlsConnections = 0;
  std::vector<FakeTV::InfoRequest> infoRequests;

  unsigned short infoHttpPort = 0;
  unsigned short infoTlsPort = 0;
  std::shared_ptr<asio::ssl::context> tls;  // the information service's, with its certificate

  // Runs change under mu. The mutex is not recursive, so change must not call record() or an
  // accessor that locks it.
  void record(auto&& change) {
    std::lock_guard lock(mu);
    change();
  }
  // Runs the handler on the fake's one thread, so a slow handler holds up all connections. Call it
  // outside record(), or a handler that uses a locking accessor would deadlock.
  void tell(const std::string& event) const {
    if (options.onEvent) options.onEvent(event);
  }
};

namespace {

using State = FakeTV::State;

// One host's connection. Its streams are served one after another: run() reads the next OPEN only
// when serve() is through with the last.
class Session {
 public:
  Session(std::shared_ptr<State> state, tcp::socket socket)
      : state_(std::move(state)), options_(state_->options), socket_(std::move(socket)) {}

  asio::awaitable<void> run() {
    if (options_.silent) co_return co_await drain();
    auto hello = co_await read();
    if (!hello || hello->cmd != CNXN) co_return;
    if (!options_.hostPc.empty() && !fromHostPc()) co_return co_await hangUp();
    for (int i = 0; i < options_.packetsBeforeCnxn; ++i) {
      if (!co_await send(AUTH, 1, 0, std::string(20, 'x'))) co_return;
    }
    if (options_.oversized) {
      // write() is used because send() would announce the true size. Only the header goes out,
      // announcing one byte more than 4 MiB, and the connection stays open, so the host has to
      // decide from the header alone.
      if (!co_await write(packet(CNXN, 0x01000000, options_.maxPayload, "", 4194305))) co_return;
      co_return co_await drain();
    }
    trickling_ = options_.trickleOn == "CNXN";
    if (!co_await send(CNXN, 0x01000000, options_.maxPayload, options_.banner)) co_return;
    trickling_ = false;
    if (options_.dropDuring == "CNXN") co_return co_await hangUp();

    // The number goes up with each packet read here, also with those skipped below, so the ids
    // have gaps but a new stream does not get the id of the one before. A late OKAY for that old
    // stream thus cannot pass for one of the current stream.
    for (std::uint32_t nextRemoteId = 1000;; ++nextRemoteId) {
      auto p = co_await read();
      if (!p) co_return;
      if (p->cmd != OPEN) continue;  // the host's CLSE and stray OKAYs need no answer
      std::string service = p->payload.substr(0, p->payload.find('\0'));
      state_->record([&] { state_->services.push_back(service); });
      state_->tell("open " + service);
      trickling_ = startsWith(service, options_.trickleOn);
      if (!co_await serve(service, p->arg0, nextRemoteId)) co_return;
      trickling_ = false;
    }
  }

 private:
  // One stream; false when the connection is over.
  asio::awaitable<bool> serve(const std::string& service, std::uint32_t local,
                              std::uint32_t remote) {
    // The count in closesThisOpen() must go up only for services the prefix matches, so the prefix
    // is tested first. The CLSE carries 0 as the fake's id because no stream came to be.
    if (startsWith(service, options_.closeOnOpen) && closesThisOpen()) {
      co_return co_await send(CLSE, 0, local, "");
    }
    // The fake's packets carry its own id first and the host's second; the host's come the other
    // way round, so remote is looked for in arg1 when reading.
    if (!co_await send(OKAY, remote, local, "")) co_return false;
    if (startsWith(service, options_.hangOn)) {
      co_await drain();
      co_return false;
    }
    if (service == "sync:") co_return co_await receiveFile(local, remote);
    if (startsWith(service, options_.floodOn)) co_return co_await flood(local, remote);

    std::vector<std::string> pieces = outputOf(service);
    if (startsWith(service, options_.dropDuring)) {
      std::string all;
      for (auto& piece : pieces) all += piece;
      // Half of the whole output, however many pieces it has. outputOf() has run by now, so an
      // install dropped here still counts as a run.
      co_await send(WRTE, remote, local, all.substr(0, all.size() / 2));
      co_await hangUp();
      co_return false;
    }
    const bool installer = service.find("vd_appinstall") != std::string::npos;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (installer && i > 0) co_await pause(options_.installerPause);
      if (!co_await send(WRTE, remote, local, pieces[i])) co_return false;
      if (!co_await awaitOkay(remote)) co_return false;
    }
    co_return co_await send(CLSE, remote, local, "");
  }

  // Whether this OPEN of a closeOnOpen service is one of those answered with CLSE.
  bool closesThisOpen() {
    bool closes = false;
    state_->record([&] {
      // With closeOnOpenTimes at 1, the first OPEN finds a count of 0, is closed and raises it;
      // the second finds 1, which is not below 1, and is served. The count is in the State, so it
      // goes on across connections.
      closes = options_.closeOnOpenTimes == 0 || state_->closedOnOpen < options_.closeOnOpenTimes;
      if (closes) ++state_->closedOnOpen;
    });
    return closes;
  }

  // Endless output, paced only by the host's acknowledgements; ends when the host goes away.
  asio::awaitable<bool> flood(std::uint32_t local, std::uint32_t remote) {
    const std::string piece(options_.floodPieceSize, 'F');
    for (;;) {
      if (!co_await send(WRTE, remote, local, piece)) co_return false;
      if (!co_await awaitOkay(remote)) co_return false;
    }
  }

  // What a service prints, one WRTE per element. Names must match to the letter, apart from the
  // path after the install command; others get the shell's "not found". Call it once per OPEN,
  // because an install is counted in here.
  std::vector<std::string> outputOf(const std::string& service) {
    if (service == "shell:0 getduid") return {options_.duidOutput};
    if (service == "shell:/opt/etc/duid-gadget 2.0 2> /dev/null") {
      return {options_.duidGadgetOutput};
    }
    if (service == "capability:") {
      std::string list("\x00\x4a", 2);  // a two-byte length ahead of the list, as TVs send
      list += "cpu_arch:armv7\nsecure_protocol:disabled\n";
      if (!options_.toolpath.empty()) list += "sdk_toolpath:" + options_.toolpath + "\n";
      if (!options_.platformVersion.empty()) {
        list += "platform_version:" + options_.platformVersion + "\n";
      }
      list += "can_launch:tv-samsung\n";
      return {list};
    }
    const std::string install = "shell:0 vd_appinstall KivanoSgTV.KivanoSamsung ";
    if (service.starts_with(install)) return installerOutput(service.substr(install.size()));
    if (service == "shell:0 vd_appuninstall KivanoSgTV.KivanoSamsung") {
      if (options_.uninstallOutput) return {*options_.uninstallOutput};
      return {"app_id[KivanoSgTV.KivanoSamsung] uninstalling[100]\nuninstall completed\n"};
    }
    if (service == "shell:0 was_execute KivanoSgTV.KivanoSamsung") {
      return {"launch app KivanoSgTV.KivanoSamsung ... successfully launched\n"};
    }
    return {"sh: " + service + ": not found\n"};
  }

  std::vector<std::string> installerOutput(const std::string& path) {
    int run = 0;
    std::chrono::steady_clock::duration sinceFirst{};
    std::string pushed;
    state_->record([&] {
      run = ++state_->installs;
      if (run == 1) state_->firstInstall = std::chrono::steady_clock::now();
      sinceFirst = std::chrono::steady_clock::now() - state_->firstInstall;
      pushed = unpackSyncRequest(state_->pushRequest, false).path;
    });
    // The path must be the one of the last complete push, to the letter. A run refused here has
    // been counted already.
    if (path != pushed) return {"path[" + path + "] not found\nkey[end] val[fail]\n"};
    std::vector<std::string> pieces = options_.installerPieces;
    // The verdict goes before installsWithoutSuccess. With verdictFor at 30 s, runs at 0 s and 12
    // s end with it and one at 31 s goes on to the branches below; 0 sets no limit.
    if (options_.verdict &&
        (options_.verdictFor.count() == 0 || sinceFirst < options_.verdictFor)) {
      pieces.push_back(*options_.verdict + "\nspend time for pkgcmd is [640]ms\n");
    } else if (run > options_.installsWithoutSuccess) {
      pieces.push_back("spend time for pkgcmd is [812]ms\ninstall completed\n");
    } else {
      // Runs up to installsWithoutSuccess land here: at 1, run 1 does and run 2 succeeds. The
      // length 21 keeps the NUL and the newline after it in the text.
      pieces.push_back(std::string("key[error] val[-12]\0\n", 21));
    }
    return pieces;
  }

  asio::awaitable<bool> receiveFile(std::uint32_t local, std::uint32_t remote) {
    // The request's pieces are read straight into one buffer.
    std::string request;
    std::vector<std::size_t> sizes;
    while (!syncRequestEnd(request)) {
      auto p = co_await read(&request);
      if (!p) co_return false;
      if (p->cmd != WRTE) continue;
      if (p->arg1 != remote) {
        // The payload is at the buffer's end by now, though it belongs to another stream, so it is
        // cut off again.
        request.resize(request.size() - p->length);
        continue;
      }
      if (startsWith("sync:", options_.dropDuring)) {
        co_await hangUp();
        co_return false;
      }
      sizes.push_back(p->length);
      if (!co_await send(OKAY, remote, local, "")) co_return false;
    }
    // Recorded before the verdict goes out, so the host never sees the end of a push that the
    // fake has not recorded yet.
    const PushedFile pushed = unpackSyncRequest(request, false);
    state_->record([&] {
      state_->pushRequest = std::move(request);
      state_->pushPacketSizes = sizes;
    });
    state_->tell("push " + pushed.path + " " + std::to_string(pushed.size));

    bool answered = true;
    if (options_.closeInsteadOfVerdict) {
      answered = co_await send(CLSE, remote, local, "");
    } else {
      // The answer is a four-letter word, the message's length and the message. Success is OKAY
      // with a length of 0, eight bytes in all.
      std::string message = options_.pushRefusal.value_or("");
      std::string verdict = options_.pushRefusal ? "FAIL" : "OKAY";
      putWord(verdict, static_cast<std::uint32_t>(message.size()));
      answered = co_await send(WRTE, remote, local, verdict + message);
    }
    if (!answered) co_return false;
    if (options_.closeInsteadOfVerdict) co_return true;
    co_return co_await awaitOkay(remote);
  }

  // Drops all else while it waits, even an OPEN, so the host has to acknowledge the running stream
  // before it opens another.
  asio::awaitable<bool> awaitOkay(std::uint32_t remote) {
    for (;;) {
      auto p = co_await read();
      if (!p) co_return false;
      if (p->cmd == OKAY && p->arg1 == remote) co_return true;
    }
  }

  // One packet. With `appendTo`, a WRTE's payload is appended there instead.
  asio::awaitable<std::optional<Packet>> read(std::string* appendTo = nullptr) {
    std::array<char, 24> header;
    auto [ec, n] = co_await asio::async_read(socket_, asio::buffer(header), tuple_awaitable);
    if (ec) co_return std::nullopt;
    std::string_view h(header.data(), header.size());
    const std::size_t length = getWord(h, 12);
    Packet p{getWord(h, 0), getWord(h, 4), getWord(h, 8), {}, length};
    // Tested before the buffer grows, so a length above 1 MiB ends the session without memory
    // being taken for it.
    if (length > (1u << 20)) co_return std::nullopt;
    std::string& into = appendTo ? *appendTo : p.payload;
    const std::size_t at = into.size();
    // Grows the buffer and reads in place behind what it holds. A read that fails leaves the new
    // bytes there, but the callers give up then.
    into.resize(at + length);
    std::tie(ec, n) =
        co_await asio::async_read(socket_, asio::buffer(into.data() + at, length), tuple_awaitable);
    if (ec) co_return std::nullopt;
    // The payload went into the shared buffer whatever the command was. Anything but a WRTE is
    // copied out to the packet first and then cut off, so the buffer holds WRTE data alone. For a
    // WRTE, payload stays empty and length tells its size.
    if (appendTo && p.cmd != WRTE) p.payload = appendTo->substr(at), appendTo->resize(at);
    co_return p;
  }

  asio::awaitable<bool> send(std::uint32_t cmd, std::uint32_t arg0, std::uint32_t arg1,
                             std::string_view payload) {
    co_return co_await write(
        packet(cmd, arg0, arg1, payload, static_cast<std::uint32_t>(payload.size())));
  }

  asio::awaitable<bool> write(std::string bytes) {
    if (trickling_) {
      for (char byte : bytes) {
        // One pause and one write per byte, the header's too: a packet with a payload of 6 bytes
        // takes 30 pauses, 15 s at 500 ms.
        co_await pause(options_.trickleInterval);
        auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(&byte, 1), tuple_awaitable);
        if (ec) co_return false;
      }
      co_return true;
    }
    auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(bytes), tuple_awaitable);
    co_return !ec;
  }

  bool fromHostPc() const {
    boost::system::error_code ec;
    const auto peer = socket_.remote_endpoint(ec);
    // The addresses are compared as text, so hostPc has to be spelled as to_string() prints it. A
    // peer already gone gives an error and counts as a stranger.
    return !ec && peer.address().to_string() == options_.hostPc;
  }

  // Ends the connection from this side: the host reads the end of the stream (not a reset,
  // which unread bytes would cause), and whatever it still sends is read and forgotten.
  asio::awaitable<void> hangUp() {
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    co_await drain();
  }

  // Reads and forgets everything until the host closes the connection.
  asio::awaitable<void> drain() {
    std::array<char, 4096> sink;
    for (;;) {
      auto [ec, n] = co_await socket_.async_read_some(asio::buffer(sink), tuple_awaitable);
      if (ec) co_return;
    }
  }

  asio::awaitable<void> pause(std::chrono::milliseconds duration) {
    if (duration.count() == 0) co_return;
    asio::steady_timer timer(socket_.get_executor(), duration);
    co_await timer.async_wait(tuple_awaitable);
  }

  std::shared_ptr<State> state_;
  // Refers into *state_, so state_ has to be declared before it, as members are initialized in
  // that order.
  const FakeTVOptions& options_;
  tcp::socket socket_;
  bool trickling_ = false;  // what is written now goes out byte by byte
};

// Owns the listening socket, so that it closes with the I/O context.
asio::awaitable<void> acceptConnections(std::shared_ptr<State> state, tcp::acceptor acceptor) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
    if (ec) co_return;
    state->record([&] { ++state->connections; });
    state->tell("connection");
    // Without Nagle's delay, trickled bytes leave one by one rather than gathered while one is
    // unacknowledged.
    socket.set_option(tcp::no_delay(true), ec);
    auto session = std::make_shared<Session>(state, std::move(socket));
    // The lambda holds the shared pointer for as long as the coroutine runs, which keeps the
    // session alive; its end closes the socket.
    asio::co_spawn(
        acceptor.get_executor(), [session] { return session->run(); }, asio::detached);
  }
}

// --- the information service ----------------------------------------------------------------

using InfoService = FakeInfoService;
using TlsStream = asio::ssl::stream<tcp::socket>;

constexpr std::size_t kInfoPiece = 65536;
// Exactly 160 pieces of 64 KiB. answerHuge() sends whole pieces, so a size that is no multiple of
// kInfoPiece would send more than it announces.
constexpr std::size_t kHugeBody = 10 * 1024 * 1024;

// A JSON string: quotes, backslashes and control characters escaped, other bytes as they are.
std::string jsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// A self-signed certificate for one day, on a P-256 key made now, as a TV makes its own.
std::shared_ptr<asio::ssl::context> selfSignedContext() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("fake TV cannot make its TLS key");
  // X.509 counts versions from 0, so 2 means version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("SmartViewSDK"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  // Signing comes last, since the signature covers the fields set above. The context takes its own
  // references to certificate and key, so the unique pointers may free theirs on return.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0 ||
      SSL_CTX_use_certificate(context->native_handle(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context->native_handle(), key.get()) != 1) {
    throw std::runtime_error("fake TV cannot make its TLS certificate");
  }
  return context;
}

// One connection to the information service: reads a request header, records it, answers it as
// the options say and ends the connection.
template <class Stream>
class InfoSession {
 public:
  InfoSession(std::shared_ptr<State> state, Stream stream, unsigned short port)
      : state_(std::move(state)),
        options_(*state_->options.info),
        stream_(std::move(stream)),
        port_(port) {}

  asio::awaitable<void> run() {
    // A handshake that fails leaves a counted connection but no request on record.
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      auto [ec] = co_await stream_.async_handshake(asio::ssl::stream_base::server, tuple_awaitable);
      if (ec) co_return;
    }
    // Read the request's header
    std::string request;
    std::array<char, 4096> chunk;
    while (request.find("\r\n\r\n") == std::string::npos) {
      // Tested before each read of at most 4096 bytes, so no more than 20,480 are kept.
      if (request.size() > 16384) co_return;
      auto [ec, n] = co_await stream_.async_read_some(asio::buffer(chunk), tuple_awaitable);
      if (ec) co_return;
      request.append(chunk.data(), n);
    }
    state_->record([&] { state_->infoRequests.push_back({port_, request}); });
    state_->tell("info request " + std::to_string(port_));
    if (plain() && options_.silentHttp) co_return co_await drainInfo();

    // Answer it
    if (!co_await answer()) co_return;
    co_await finish();
  }

 private:
  using Framing = InfoService::Framing;
  using Hostile = InfoService::Hostile;

  bool plain() const { return !std::is_same_v<Stream, TlsStream>; }
  tcp::socket& socket() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      return stream_.next_layer();
    } else {
      return stream_;
    }
  }

  asio::awaitable<bool> answer() {
    // The status option is used only with none and trickle; the others fix their own. endless and
    // huge write their bodies themselves, while the rest go through send() and so follow the
    // framing.
    switch (options_.hostile) {
      case Hostile::endless:
        co_return co_await answerEndlessly();
      case Hostile::huge:
        co_return co_await answerHuge();
      case Hostile::notJson:
        co_return co_await send(200, "application/json", R"({"name":"Salon TV","device":)");
      case Hostile::html:
        co_return co_await send(200, "text/html",
                                "<!DOCTYPE html><html><head><title>TV</title></head>"
                                "<body><h1>It works</h1></body></html>");
      case Hostile::redirect:
        co_return co_await send(302, "text/plain", "moved", "Location: /api/v2/other\r\n");
      case Hostile::trickle:
        trickling_ = true;
        co_return co_await send(options_.status, "application/json", options_.body);
      case Hostile::none:
        co_return co_await send(options_.status, "application/json", options_.body);
    }
    co_return false;
  }

  std::string head(int status, std::string_view type, std::string_view framing,
                   std::string_view extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
           "\r\nContent-Type: " + std::string(type) + "\r\n" + std::string(framing) +
           std::string(extra) + "Connection: close\r\n\r\n";
  }

  static std::string chunk(std::string_view data) {
    // The size goes ahead in hexadecimal: 100 bytes are sent as 64, a line end, the data and a
    // line end. Empty data would come out as the closing chunk and end the body early.
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
  }

  asio::awaitable<bool> send(int status, std::string_view type, std::string_view body,
                             std::string_view extra = {}) {
    switch (options_.framing) {
      case Framing::length:
        co_return co_await write(
            head(status, type, "Content-Length: " + std::to_string(body.size()) + "\r\n", extra) +
            std::string(body));
      case Framing::chunked: {
        // Pieces of 100 bytes, so that the reader meets several chunks.
        std::string bytes = head(status, type, "Transfer-Encoding: chunked\r\n", extra);
        for (std::size_t at = 0; at < body.size(); at += 100) bytes += chunk(body.substr(at, 100));
        co_return co_await write(bytes + "0\r\n\r\n");
      }
      case Framing::close:
        co_return co_await write(head(status, type, "", extra) + std::string(body));
    }
    co_return false;
  }

  asio::awaitable<bool> answerEndlessly() {
    const bool chunked = options_.framing == Framing::chunked;
    if (!co_await write(
            head(200, "application/json", chunked ? "Transfer-Encoding: chunked\r\n" : ""))) {
      co_return false;
    }
    // Spaces are allowed ahead of a JSON value, so a parser finds nothing to stop at, and the loop
    // below ends only when a write fails.
    const std::string piece(kInfoPiece, ' ');
    const std::string bytes = chunked ? chunk(piece) : piece;
    for (;;) {
      if (!co_await write(bytes)) co_return false;
    }
  }

  asio::awaitable<bool> answerHuge() {
    if (!co_await write(head(200, "application/json",
                             "Content-Length: " + std::to_string(kHugeBody) + "\r\n"))) {
      co_return false;
    }
    const std::string piece(kInfoPiece, ' ');
    for (std::size_t sent = 0; sent < kHugeBody; sent += piece.size()) {
      if (!co_await write(piece)) co_return false;
    }
    co_return true;
  }

  asio::awaitable<bool> write(std::string bytes) {
    if (trickling_) {
      for (char byte : bytes) {
        asio::steady_timer timer(socket().get_executor(), options_.trickleInterval);
        co_await timer.async_wait(tuple_awaitable);
        auto [ec, n] = co_await asio::async_write(stream_, asio::buffer(&byte, 1), tuple_awaitable);
        if (ec) co_return false;
      }
      co_return true;
    }
    auto [ec, n] = co_await asio::async_write(stream_, asio::buffer(bytes), tuple_awaitable);
    co_return !ec;
  }

  // Ends the answer: over TLS with close_notify unless the body runs to the connection's end,
  // which then ends with a plain TCP close; the host's closing ends the session.
  asio::awaitable<void> finish() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      if (options_.framing != Framing::close) {
        // Sends close_notify and waits for the client's; the session ends whatever comes of it.
        co_await stream_.async_shutdown(tuple_awaitable);
        co_return;
      }
    }
    boost::system::error_code ec;
    socket().shutdown(tcp::socket::shutdown_send, ec);
    co_await drainInfo();
  }

  asio::awaitable<void> drainInfo() {
    std::array<char, 4096> sink;
    for (;;) {
      auto [ec, n] = co_await socket().async_read_some(asio::buffer(sink), tuple_awaitable);
      if (ec) co_return;
    }
  }

  std::shared_ptr<State> state_;
  const InfoService& options_;
  Stream stream_;
  unsigned short port_;
  bool trickling_ = false;
};

// Owns the information service's listening socket on one port.
asio::awaitable<void> acceptInfoConnections(std::shared_ptr<State> state, tcp::acceptor acceptor,
                                            bool tls) {
  const InfoService& options = *state->options.info;
  const unsigned short port = tls ? state->infoTlsPort : state->infoHttpPort;
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
    if (ec) co_return;
    state->record([&] { ++(tls ? state->infoTlsConnections : state->infoHttpConnections); });
    state->tell("info connection " + std::to_string(port));
    if (!tls && options.resetHttp) {
      // A linger of zero makes the close a reset.
      socket.set_option(asio::socket_base::linger(true, 0), ec);
      socket.close(ec);
      continue;
    }
    if (tls) {
      auto session = std::make_shared<InfoSession<TlsStream>>(
          state, TlsStream(std::move(socket), *state->tls), port);
      asio::co_spawn(
          acceptor.get_executor(), [session] { return session->run(); }, asio::detached);
    } else {
      auto session = std::make_shared<InfoSession<tcp::socket>>(state, std::move(socket), port);
      asio::co_spawn(
          acceptor.get_executor(), [session] { return session->run(); }, asio::detached);
    }
  }
}

// A listening socket on the address and port (0 picks one); throws when it cannot listen.
tcp::acceptor listenOn(asio::io_context& io, const std::string& address, unsigned short port) {
  tcp::endpoint endpoint(asio::ip::make_address(address), port);
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only when the one before succeeded, so ec names the first failure.
  // reuse_address has to be set before bind() to take a port whose old connections still linger.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("fake TV cannot listen on " + address + ":" + std::to_string(port) +
                             ": " + ec.message());
  }
  return acceptor;
}

}  // namespace

// Listens on the caller's thread, so a port it cannot have throws from here, and on return the
// sockets already take connections. The coroutines spawned below only start once the thread runs
// the context. It is started last, so a throw before that leaves no thread to join.
FakeTV::FakeTV(FakeTVOptions options)
    : state_(std::make_shared<State>(std::move(options))),
      io_(std::make_unique<asio::io_context>()) {
  const FakeTVOptions& o = state_->options;
  state_->port = o.port;
  if (!o.refuse) {
    tcp::acceptor acceptor = listenOn(*io_, o.address, o.port);
    // Read before the acceptor is moved away; with port 0 this is where the chosen port is
    // learned.
    state_->port = acceptor.local_endpoint().port();
    asio::co_spawn(*io_, acceptConnections(state_, std::move(acceptor)), asio::detached);
  }
  if (o.info && o.info->http) {
    tcp::acceptor acceptor = listenOn(*io_, o.address, o.info->httpPort);
    state_->infoHttpPort = acceptor.local_endpoint().port();
    asio::co_spawn(*io_, acceptInfoConnections(state_, std::move(acceptor), false), asio::detached);
  }
  if (o.info && o.info->tls) {
    state_->tls = selfSignedContext();
    tcp::acceptor acceptor = listenOn(*io_, o.address, o.info->tlsPort);
    state_->infoTlsPort = acceptor.local_endpoint().port();
    asio::co_spawn(*io_, acceptInfoConnections(state_, std::move(acceptor), true), asio::detached);
  }
  thread_ = std::thread([io = io_.get()] {
    // Keeps run() from returning while nothing is pending, as with refuse and no information
    // service.
    auto work = asio::make_work_guard(*io);
    io->run();
  });
}

FakeTV::~FakeTV() {
  // The order counts: stop() makes run() return, join() waits for a handler still in progress, and
  // only then may the context go, since its coroutines must not be destroyed while the thread runs
  // them.
  io_->stop();
  thread_.join();
  io_.reset();  // destroys the sessions and the listening socket with their coroutines
}

const std::string& FakeTV::address() const {
  return state_->options.address;
}
unsigned short FakeTV::port() const {
  return state_->port;
}

int FakeTV::connections() const {
  std::lock_guard lock(state_->mu);
  return state_->connections;
}
// Returns a copy made under the mutex, since sessions may add to the list meanwhile.
std::vector<std::string> FakeTV::servicesOpened() const {
  std::lock_guard lock(state_->mu);
  return state_->services;
}
std::string FakeTV::pushedPath() const {
  std::lock_guard lock(state_->mu);
  return unpackSyncRequest(state_->pushRequest, false).path;
}
// Unpacks the stored request on each call; empty until a push is complete.
std::string FakeTV::pushedFile() const {
  std::lock_guard lock(state_->mu);
  return unpackSyncRequest(state_->pushRequest, true).bytes;
}
std::vector<std::size_t> FakeTV::pushPacketSizes() const {
  std::lock_guard lock(state_->mu);
  return state_->pushPacketSizes;
}
int FakeTV::installs() const {
  std::lock_guard lock(state_->mu);
  return state_->installs;
}

std::string infoBody(const std::string& name, const std::string& modelName,
                     const std::string& model, const std::optional<std::string>& developerMode,
                     const std::optional<std::string>& developerIP, const std::string& powerState) {
  const std::string duid = jsonText("uuid:8c1b2d3e-4f50-4a61-8b72-93a4b5c6d7e8");
  // What the set can do, as a JSON text inside the JSON (with the newline TVs end it with).
  const std::string isSupport =
      R"({"DMP_DRM_PLAYREADY":"false","DMP_DRM_WIDEVINE":"false","DMP_available":"true",)"
      R"("EDEN_available":"true","FrameTVSupport":"false","ImeSyncedSupport":"true",)"
      R"("TokenAuthSupport":"true","remote_available":"true","remote_fourDirections":"true",)"
      R"("remote_touchPad":"true","remote_voiceInput":"true"})"
      "\n";
  std::string device = R"({"type":"Samsung SmartTV","name":)" + jsonText(name) +
                       R"(,"modelName":)" + jsonText(modelName) + R"(,"model":)" + jsonText(model) +
                       R"(,"OS":"Tizen","PowerState":)" + jsonText(powerState) +
                       R"(,"networkType":"wireless","ip":"192.168.1.40",)"
                       R"("wifiMac":"70:2a:d5:00:00:01",)";
  // Each optional field brings its own comma, so with either left out the text stays valid JSON;
  // duid always follows.
  if (developerMode) device += R"("developerMode":)" + jsonText(*developerMode) + ",";
  if (developerIP) device += R"("developerIP":)" + jsonText(*developerIP) + ",";
  device += R"("duid":)" + duid +
            R"(,"firmwareVersion":"Unknown","countryCode":"TR","Language":"tr_TR",)"
            R"("description":"Samsung DTV RCR","smartHubAgreement":"true","VoiceSupport":"true",)"
            R"("GamePad":"true","TokenAuthSupport":"true","FrameTVSupport":"false",)"
            R"("resolution":"3840x2160","WallScreenRatio":"-1","WallService":"false"})";
  // jsonText() turns the isSupport object into a string, its quotes and newline escaped, so a
  // reader has to parse it a second time.
  return R"({"device":)" + device + R"(,"id":)" + duid + R"(,"isSupport":)" + jsonText(isSupport) +
         R"(,"name":)" + jsonText(name) +
         R"(,"remote":"1.0","type":"Samsung SmartTV",)"
         R"("uri":"http://192.168.1.40:8001/api/v2/","version":"2.0.25"})";
}

// 0 unless the service listens; no lock, as the constructor sets it before the thread starts.
unsigned short FakeTV::infoHttpPort() const {
  return state_->infoHttpPort;
}
unsigned short FakeTV::infoTlsPort() const {
  return state_->infoTlsPort;
}
int FakeTV::infoHttpConnections() const {
  std::lock_guard lock(state_->mu);
  return state_->infoHttpConnections;
}
int FakeTV::infoTlsConnections() const {
  std::lock_guard lock(state_->mu);
  return state_->infoTlsConnections;
}
std::vector<FakeTV::InfoRequest> FakeTV::infoRequests() const {
  std::lock_guard lock(state_->mu);
  return state_->infoRequests;
}

}  // namespace kivano::test
