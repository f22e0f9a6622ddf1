// A fake Samsung TV for tests: it plays the TV side of SDB on 127.0.0.x:26101 (or any port),
// on a thread and I/O context of its own, and records what the system did to it. It answers the
// handshake with its banner and largest payload, prints a DUID, a capability list with
// "sdk_toolpath", receives files through "sync:", prints installer output with percentages and
// success markers, uninstalls and launches; and it can be told to misbehave. Beside SDB it can
// serve the TV's information service (GET /api/v2/ on 8001, over TLS on 8002), well or badly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace kivano::test {

// A TV's JSON self-description as a 2021 set gives it, with `isSupport` as an embedded JSON text.
// A developer field that is none is left out, as older sets do. The texts are JSON-escaped as
// they are; bytes that are not UTF-8 go out unchanged.
std::string infoBody(const std::string& name = "Salon TV",
                     const std::string& modelName = "UE55AU7000UXTK",
                     const std::string& model = "21_NIKEM_UHD",
                     const std::optional<std::string>& developerMode = "1",
                     const std::optional<std::string>& developerIP = "192.168.1.20",
                     const std::string& powerState = "on");

// The information service: what the TV answers to any request on its HTTP and TLS ports. Each
// connection gets one answer and is then closed.
struct FakeInfoService {
  bool http = true;         // serve on httpPort; false: nothing listens there (refused)
  bool tls = false;         // serve on tlsPort with a self-signed certificate made at start
  bool resetHttp = false;   // httpPort accepts and resets at once (a set that answers only TLS)
  bool silentHttp = false;  // httpPort accepts, reads, and never answers
  unsigned short httpPort = 8001, tlsPort = 8002;  // 0 picks free ports
  int status = 200;
  std::string body = infoBody();
  // How the body's end is told: Content-Length; chunks; or the end of the connection (over TLS a
  // plain TCP close without close_notify, as some sets do).
  enum class Framing { length, chunked, close } framing = Framing::length;
  // A hostile answer in place of the status and body above:
  //   endless   200, then a body that never ends, as fast as the socket takes it (in chunks
  //             forever with Framing::chunked)
  //   huge      200 with a 10 MB body and its Content-Length
  //   trickle   the answer one byte per trickleInterval from the status line's first byte on
  //   notJson   200 with a body that is no JSON
  //   html      200 with a text/html page
  //   redirect  302 to /api/v2/other on the same port
  enum class Hostile {
    none,
    endless,
    huge,
    trickle,
    notJson,
    html,
    redirect
  } hostile = Hostile::none;
  std::chrono::milliseconds trickleInterval{1000};
};

struct FakeTVOptions {
  std::string address = "127.0.0.2";
  unsigned short port = 26101;  // 0 picks a free port (for tests that dial it themselves)

  // What a healthy TV says.
  std::string banner = "device::Samsung QE55Q80T";           // payload of the CNXN answer
                                                             // (any bytes, UTF-8 or not)
  std::uint32_t maxPayload = 262144;                         // arg1 of the CNXN answer
  std::string duidOutput = "1.0#AbCdEfGhIjKlMnOp+/=_-\n";    // "shell:0 getduid"
  std::string duidGadgetOutput;                              // the second DUID service
  std::string toolpath = "/home/owner/share/tmp/sdk_tools";  // empty: not in the list
  std::string platformVersion = "5.5";  // "platform_version" of the list; empty: not in it
  // Installer output of one run, one WRTE per piece; the success marker follows unless withheld.
  std::vector<std::string> installerPieces = {"app_id[KivanoSgTV.KivanoSamsung] installing[5]\n",
                                              "installing[47]\n",
                                              "key[install_percent] val[100]\n"};
  std::chrono::milliseconds installerPause{0};  // between two pieces of installer output
  int installsWithoutSuccess = 0;  // 1: only the first install fails quietly; 2: both do
  // Set: every install run ends with this line (one of the TV's verdicts, "install failed[118]")
  // in place of the success marker; with verdictFor, only the runs that start within that time of
  // the first run, as a TV whose clock catches up.
  std::optional<std::string> verdict;
  std::chrono::milliseconds verdictFor{0};
  std::optional<std::string> uninstallOutput;  // what the uninstall prints instead of success
  std::optional<std::string> pushRefusal;      // answer the push with "FAIL" and this message
  bool closeInsteadOfVerdict = false;          // end the push with CLSE instead of "OKAY"

  // Set: drops every computer but the one at this address after reading its CNXN, as a TV does
  // whose Developer mode Host PC IP names another computer.
  std::string hostPc;

  // Misbehaviour.
  bool refuse = false;        // nothing listens: connections are refused
  bool silent = false;        // accepts and never sends a byte
  int packetsBeforeCnxn = 0;  // sends this many other packets before its CNXN answer
  bool oversized = false;     // answers the CNXN with a packet of 4,194,305 bytes
  std::string closeOnOpen;    // answers an OPEN of a service starting so with CLSE
  int closeOnOpenTimes = 0;   // ... only the first this many times over all connections; 0: always
  // Ends its side of the connection (a half-close: it keeps reading) halfway through such a
  // service, or right after its CNXN answer (dropDuring "CNXN").
  std::string dropDuring;
  std::string hangOn;  // accepts such a service and never answers again
  // Sends its answer to the CNXN (trickleOn "CNXN") or to such a service one byte at a time,
  // trickleInterval apart, like a TV on a dying link.
  std::string trickleOn;
  std::chrono::milliseconds trickleInterval{500};
  // Answers such a service with endless output: a piece of floodPieceSize bytes as soon as the
  // previous one is acknowledged, until the host goes away.
  std::string floodOn;
  std::size_t floodPieceSize = 65536;

  // The information service; none: nothing listens on its ports. `refuse` above concerns the SDB
  // port alone, as on a TV whose Developer mode is off.
  std::optional<FakeInfoService> info;

  // Told of each event as it happens, on the fake's own thread: "connection", "open SERVICE",
  // "push PATH SIZE", "info connection PORT", "info request PORT" (a whole request header read).
  std::function<void(const std::string& event)> onEvent;
};

class FakeTV {
 public:
  // Binds and starts serving; throws std::runtime_error when the address cannot be bound.
  explicit FakeTV(FakeTVOptions options = {});
  ~FakeTV();
  FakeTV(const FakeTV&) = delete;
  FakeTV& operator=(const FakeTV&) = delete;

  const std::string& address() const;
  unsigned short port() const;  // the bound port

  // What the system did, in order.
  int connections() const;
  std::vector<std::string> servicesOpened() const;   // every OPEN's service text
  std::string pushedPath() const;                    // of the last complete push
  std::string pushedFile() const;                    // bytes of the last complete push
  std::vector<std::size_t> pushPacketSizes() const;  // WRTE payload sizes of the last push
  int installs() const;

  // The information service's bound ports (0 when it does not listen there), the connections
  // each accepted, and the requests received: the bytes read up to the header's blank line (and
  // whatever came with them).
  struct InfoRequest {
    unsigned short port;
    std::string bytes;
  };
  unsigned short infoHttpPort() const;
  unsigned short infoTlsPort() const;
  int infoHttpConnections() const;
  int infoTlsConnections() const;
  std::vector<InfoRequest> infoRequests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::thread thread_;
};

}  // namespace kivano::test
