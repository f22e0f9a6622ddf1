// kivano-fake-tv: the fake TV of the tests as a program of its own, for tests that start it as a
// process (page tests, install end-to-end runs, the Windows checks). It listens until it gets
// SIGTERM or SIGINT, prints "ready ADDRESS:PORT" once it listens and one line per event
// ("connection", "open SERVICE", "push PATH SIZE", "info connection PORT", "info request PORT")
// on standard output. With any --info flag it serves the TV's information service too, and says
// "info http ADDRESS:PORT" / "info tls ADDRESS:PORT" before "ready".
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_tv.h"

namespace {

using kivano::test::FakeTV;
using kivano::test::FakeTVOptions;

// Goes to standard output for a lone --help and to standard error when the arguments cannot be
// parsed. The defaults in parentheses are plain text that nothing checks against the options, so a
// changed default has to be edited here too.
const char* const kUsage = R"(usage: kivano-fake-tv [options]
  --address A                 listen address (127.0.0.2)
  --port N                    listen port (26101; 0 picks one)
  --banner TEXT               payload of the CNXN answer (device::Samsung QE55Q80T)
  --max-payload N             largest payload announced in the CNXN answer (262144)
  --duid TEXT                 output of "0 getduid" (1.0#AbCdEfGhIjKlMnOp+/=_-)
  --duid-gadget TEXT          output of the second DUID service (empty)
  --toolpath PATH             sdk_toolpath capability; empty leaves it out
  --platform-version V        platform_version capability (5.5); empty leaves it out
  --verdict TEXT              end every install run with this line instead of the success
                              marker: one of the TV's verdicts ("install failed[118]",
                              "download failed[116]", "...not valid yet.:<-7>")
  --verdict-for-seconds N     ... only for the runs that start within N s of the first one,
                              as a TV whose clock catches up (0: always)
  --uninstall-output TEXT     what the uninstall prints instead of "uninstall completed"
                              ("uninstall failed[132]": nothing was installed)
  --installer-pause-ms N      pause between pieces of installer output (0)
  --no-success first|both     withhold the success marker from the first or both installs
  --push-refusal TEXT         answer the file push with FAIL and this message
  --close-instead-of-verdict  end the file push with CLSE instead of OKAY
  --save-push FILE            write each pushed file to FILE
  --host-pc ADDRESS           drop every computer but this one after its CNXN (a TV whose
                              Host PC IP names another computer)
misbehaviour:
  --refuse                    listen on nothing: connections are refused
  --silent                    accept and never send a byte
  --packets-before-cnxn N     send N other packets before the CNXN answer
  --oversized                 answer the CNXN with a packet announcing 4,194,305 bytes
  --close-on-open PREFIX      answer an OPEN of a service starting with PREFIX with CLSE
  --close-on-open-times N     ... only the first N such OPENs (0: every one)
  --drop-during PREFIX        drop the connection halfway through such a service
  --hang-on PREFIX            accept such a service and never answer again
                              (silence at a phase: --silent for the handshake, --hang-on
                              "shell:0 getduid", "sync:", "shell:0 vd_appinstall",
                              "shell:0 was_execute" for DUID, push, install, launch)
  --trickle-on CNXN|PREFIX    send the CNXN answer, or the answer to such a service, one byte
                              at a time
  --trickle-ms N              pause before each trickled byte (500)
  --flood-on PREFIX           answer such a service with endless output, each piece as soon as
                              the last is acknowledged ("shell:0 getduid" floods the DUID)
  --flood-piece N             bytes per flood piece (65536)
  --bad-utf8-banner           answer the CNXN with the banner "device::Bad\xff\xfeName"
information service (GET /api/v2/; off unless one of these is given):
  --info                      serve it with the defaults below
  --info-name TEXT            the TV's name (Salon TV)
  --info-model-name TEXT      device.modelName (UE55AU7000UXTK)
  --info-model TEXT           device.model, two digits of the year first (21_NIKEM_UHD)
  --info-dev-mode TEXT        device.developerMode (1)
  --info-dev-ip TEXT          device.developerIP (192.168.1.20)
  --info-no-dev-fields        leave developerMode and developerIP out, as older sets do
  --info-power TEXT           device.PowerState (on)
  --info-body TEXT            answer with this body instead of the one the flags above make
  --info-status N             the answer's status (200; 401 or 404 as a set that serves only
                              its Developer-mode host)
  --info-framing length|chunked|close
                              how the body's end is told (length: Content-Length)
  --info-hostile endless|huge|trickle|not-json|html|redirect
                              answer badly: a body that never ends, 10 MB, one byte a second,
                              no JSON, an HTML page, a 302
  --info-trickle-ms N         pause before each trickled byte (1000)
  --info-http-port N          plain HTTP port (8001; 0 picks one)
  --info-no-http              nothing on the HTTP port: refused
  --info-reset-http           the HTTP port accepts and resets at once
  --info-silent-http          the HTTP port accepts, reads and never answers
  --info-tls                  serve over TLS too, with a self-signed certificate made at start
  --info-tls-port N           TLS port (8002; 0 picks one)
)";

using Info = kivano::test::FakeInfoService;

// The information service's flags: the body's fields apart, so that the body is made once all
// are read.
struct InfoFlags {
  Info served;  // all but the body and the trickle's pace
  std::string name = "Salon TV", modelName = "UE55AU7000UXTK", model = "21_NIKEM_UHD";
  std::string devMode = "1", devIP = "192.168.1.20", power = "on";
  bool noDevFields = false;
  std::optional<std::string> body;
  unsigned trickleMs = 1000;

  // Works on a copy of served and fills in what was kept apart. parse() calls it after its loop,
  // so the order of the flags does not matter: --info-no-dev-fields leaves both developer fields
  // out even when --info-dev-mode comes after it.
  Info service() const {
    Info info = served;
    info.body = body ? *body
                     : kivano::test::infoBody(
                           name, modelName, model,
                           noDevFields ? std::nullopt : std::optional<std::string>(devMode),
                           noDevFields ? std::nullopt : std::optional<std::string>(devIP), power);
    info.trickleInterval = std::chrono::milliseconds(trickleMs);
    return info;
  }
};

struct Parsed {
  FakeTVOptions options;
  std::string savePush;
  InfoFlags info;
  bool infoGiven = false;
};

// Returns whether the whole of v was a number. "80" reads two characters of two and succeeds;
// "80x" also reads two, but of three, and fails with 80 already in the field, which no longer
// matters as parsing stops there. What std::stoul throws, for no digits or too large a number,
// becomes false as well.
bool toNumber(const std::string& v, auto& field) {
  try {
    std::size_t used = 0;
    const unsigned long n = std::stoul(v, &used);
    field = static_cast<std::remove_reference_t<decltype(field)>>(n);
    return used == v.size();
  } catch (...) {
    return false;
  }
}

// One --info flag at args[i] (and its value, which moves i on).
bool parseInfo(const std::vector<std::string>& args, std::size_t& i, InfoFlags& flags) {
  Info& info = flags.served;
  const std::string& flag = args[i];
  const std::map<std::string, bool*> switches = {
      {"--info", nullptr},
      {"--info-no-dev-fields", &flags.noDevFields},
      {"--info-reset-http", &info.resetHttp},
      {"--info-silent-http", &info.silentHttp},
      {"--info-tls", &info.tls},
  };
  if (auto on = switches.find(flag); on != switches.end()) {
    if (on->second) *on->second = true;
    return true;
  }
  if (flag == "--info-no-http") return info.http = false, true;
  // Every flag tested below takes a value, so one missing at the end of the line fails here. flag
  // stays bound to its element when i moves on.
  if (i + 1 >= args.size()) return false;
  const std::string& v = args[++i];
  if (flag == "--info-name") return flags.name = v, true;
  if (flag == "--info-model-name") return flags.modelName = v, true;
  if (flag == "--info-model") return flags.model = v, true;
  if (flag == "--info-dev-mode") return flags.devMode = v, true;
  if (flag == "--info-dev-ip") return flags.devIP = v, true;
  if (flag == "--info-power") return flags.power = v, true;
  if (flag == "--info-body") return flags.body = v, true;
  if (flag == "--info-status") return toNumber(v, info.status);
  if (flag == "--info-trickle-ms") return toNumber(v, flags.trickleMs);
  if (flag == "--info-http-port") return toNumber(v, info.httpPort);
  if (flag == "--info-tls-port") return toNumber(v, info.tlsPort);
  if (flag == "--info-framing") {
    const std::map<std::string, Info::Framing> kinds = {{"length", Info::Framing::length},
                                                        {"chunked", Info::Framing::chunked},
                                                        {"close", Info::Framing::close}};
    auto kind = kinds.find(v);
    // An unknown word makes the left side false, so the iterator is not dereferenced and nothing
    // is stored; a known one is stored and the comma turns the result into true.
    return kind != kinds.end() && (info.framing = kind->second, true);
  }
  if (flag == "--info-hostile") {
    const std::map<std::string, Info::Hostile> kinds = {
        {"endless", Info::Hostile::endless}, {"huge", Info::Hostile::huge},
        {"trickle", Info::Hostile::trickle}, {"not-json", Info::Hostile::notJson},
        {"html", Info::Hostile::html},       {"redirect", Info::Hostile::redirect}};
    auto kind = kinds.find(v);
    return kind != kinds.end() && (info.hostile = kind->second, true);
  }
  return false;
}

// Fills parsed, or returns false at the first argument that is unknown, lacks its value or has one
// that is refused. Setters write straight into the options, while values that need a unit or
// depend on other flags wait in locals until the loop is over.
bool parse(const std::vector<std::string>& args, Parsed& parsed) {
  FakeTVOptions& o = parsed.options;
  using Setter = std::function<bool(const std::string&)>;
  auto text = [](std::string& field) -> Setter {
    return [&field](const std::string& v) { return field = v, true; };
  };
  auto number = [](auto& field) -> Setter {
    return [&field](const std::string& v) {
      try {
        field = static_cast<std::remove_reference_t<decltype(field)>>(std::stoul(v));
        return true;
      } catch (...) {
        return false;
      }
    };
  };
  // These three are written to the options after the loop in any case, so without --trickle-ms the
  // pause is 500 ms whatever FakeTVOptions starts with.
  std::uint32_t pauseMs = 0;
  std::uint32_t trickleMs = 500;
  std::uint32_t verdictSeconds = 0;
  // Options followed by a value. Some need more than a plain store: --duid adds the newline that
  // ends the output, and --verdict, --uninstall-output and --push-refusal set fields whose being
  // set has a meaning, even with an empty text.
  const std::map<std::string, Setter> withValue = {
      {"--address", text(o.address)},
      {"--port", number(o.port)},
      {"--banner", text(o.banner)},
      {"--max-payload", number(o.maxPayload)},
      {"--duid", [&](const std::string& v) { return o.duidOutput = v + "\n", true; }},
      {"--duid-gadget", text(o.duidGadgetOutput)},
      {"--toolpath", text(o.toolpath)},
      {"--platform-version", text(o.platformVersion)},
      {"--verdict", [&](const std::string& v) { return o.verdict = v, true; }},
      {"--verdict-for-seconds", number(verdictSeconds)},
      {"--uninstall-output", [&](const std::string& v) { return o.uninstallOutput = v, true; }},
      {"--installer-pause-ms", number(pauseMs)},
      {"--no-success",
       [&](const std::string& v) {
         // The fake withholds the marker from runs numbered up to this count, so "first" gives 1
         // and "both" gives 2. Another word gives -1, which the next line turns into a refusal.
         o.installsWithoutSuccess = v == "first" ? 1 : v == "both" ? 2 : -1;
         return o.installsWithoutSuccess > 0;
       }},
      {"--push-refusal", [&](const std::string& v) { return o.pushRefusal = v, true; }},
      {"--save-push", text(parsed.savePush)},
      {"--host-pc", text(o.hostPc)},
      {"--packets-before-cnxn", number(o.packetsBeforeCnxn)},
      {"--close-on-open", text(o.closeOnOpen)},
      {"--close-on-open-times", number(o.closeOnOpenTimes)},
      {"--drop-during", text(o.dropDuring)},
      {"--hang-on", text(o.hangOn)},
      {"--trickle-on", text(o.trickleOn)},
      {"--trickle-ms", number(trickleMs)},
      {"--flood-on", text(o.floodOn)},
      {"--flood-piece", number(o.floodPieceSize)},
  };
  // Looked at after the loop, so the bad banner wins over --banner in either order.
  bool badBanner = false;
  const std::map<std::string, bool*> flags = {
      {"--close-instead-of-verdict", &o.closeInsteadOfVerdict},
      {"--refuse", &o.refuse},
      {"--silent", &o.silent},
      {"--oversized", &o.oversized},
      {"--bad-utf8-banner", &badBanner},
  };
  // Each round takes one argument, or two when the option has a value. A value is taken unseen:
  // after --banner, the word --silent is the banner's text and not a flag. An option of withValue
  // that stands last finds no value, matches no other branch and is refused.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (auto flag = flags.find(args[i]); flag != flags.end()) {
      *flag->second = true;
    } else if (auto setter = withValue.find(args[i]);
               setter != withValue.end() && i + 1 < args.size()) {
      if (!setter->second(args[++i])) return false;
    } else if (args[i].starts_with("--info")) {
      if (!parseInfo(args, i, parsed.info)) return false;
      parsed.infoGiven = true;
    } else {
      return false;
    }
  }
  o.installerPause = std::chrono::milliseconds(pauseMs);
  o.trickleInterval = std::chrono::milliseconds(trickleMs);
  o.verdictFor = std::chrono::seconds(verdictSeconds);
  // The escape \xfe stops at the N, which is no hexadecimal digit. Neither 0xff nor 0xfe can occur
  // in UTF-8, so the name fails any strict decoder.
  if (badBanner) o.banner = "device::Bad\xff\xfeName";
  if (parsed.infoGiven) o.info = parsed.info.service();
  return true;
}

}  // namespace

// Exit codes: 0 after a signal or --help, 1 when the fake cannot start, for instance on a port
// already taken, 2 for arguments it cannot use.
int main(int argc, char** argv) {
  Parsed parsed;
  // Counts only as the sole argument: with others beside it, it goes to parse(), which has no such
  // option.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (!parse(std::vector<std::string>(argv + 1, argv + argc), parsed)) {
    std::cerr << kUsage;
    return 2;
  }
  // Signals are taken by sigwait below, not by the fake's threads.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Must come before the fake is built: a new thread inherits the mask of its maker, so the fake's
  // thread has both signals blocked too. Were it open to them, SIGTERM could be delivered there
  // and end the process without the FakeTV destructor running.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // Held for each event line and for the group of lines at the start, since events are printed
  // from the fake's thread and may come while main() prints.
  std::mutex out;
  // The handler has to be in the options before the fake exists, so it reaches the fake through
  // this pointer, which is null until the constructor has returned.
  std::atomic<FakeTV*> running = nullptr;
  parsed.options.onEvent = [&](const std::string& event) {
    std::lock_guard lock(out);
    // std::endl flushes, so a test reading through a pipe gets the line at once.
    std::cout << event << std::endl;
    if (event.starts_with("push ") && !parsed.savePush.empty() && running) {
      // pushedFile() locks the fake's own mutex, which works because the fake calls the handler
      // with that mutex released. The file is written and closed before the handler returns, and
      // so before the host gets the push's verdict.
      std::ofstream(parsed.savePush, std::ios::binary) << running.load()->pushedFile();
    }
  };
  try {
    FakeTV tv(parsed.options);
    running = &tv;
    {
      std::lock_guard lock(out);
      if (tv.infoHttpPort())
        std::cout << "info http " << tv.address() << ":" << tv.infoHttpPort() << "\n";
      if (tv.infoTlsPort())
        std::cout << "info tls " << tv.address() << ":" << tv.infoTlsPort() << "\n";
      // Comes last, so a reader that has seen it has the information ports too. The constructor
      // returned with its sockets listening; with --refuse there is none for this port, and the
      // number shown is the one asked for.
      std::cout << "ready " << tv.address() << ":" << tv.port() << std::endl;
    }
    int signal = 0;
    // Sleeps until one of the two blocked signals is pending and takes it; which one it was makes
    // no difference. Leaving the block then destroys the fake, which stops its thread.
    sigwait(&stop, &signal);
    running = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "kivano-fake-tv: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
