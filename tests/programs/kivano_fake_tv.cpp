// kivano-fake-tv: the fake TV of the tests as a program of its own, for tests that start it as a
// process (page tests, install end-to-end runs, the Windows checks). It listens until it gets
// SIGTERM or SIGINT, prints "ready ADDRESS:PORT" once it listens and one line per event
// ("connection", "open SERVICE", "push PATH SIZE") on standard output.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_tv.h"

namespace {

using kivano::test::FakeTV;
using kivano::test::FakeTVOptions;

const char* const kUsage = R"(usage: kivano-fake-tv [options]
  --address A                 listen address (127.0.0.2)
  --port N                    listen port (26101; 0 picks one)
  --banner TEXT               payload of the CNXN answer (device::Samsung QE55Q80T)
  --max-payload N             largest payload announced in the CNXN answer (262144)
  --duid TEXT                 output of "0 getduid" (1.0#AbCdEfGhIjKlMnOp+/=_-)
  --duid-gadget TEXT          output of the second DUID service (empty)
  --toolpath PATH             sdk_toolpath capability; empty leaves it out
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
)";

struct Parsed {
  FakeTVOptions options;
  std::string savePush;
};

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
  std::uint32_t pauseMs = 0;
  std::uint32_t trickleMs = 500;
  const std::map<std::string, Setter> withValue = {
      {"--address", text(o.address)},
      {"--port", number(o.port)},
      {"--banner", text(o.banner)},
      {"--max-payload", number(o.maxPayload)},
      {"--duid", [&](const std::string& v) { return o.duidOutput = v + "\n", true; }},
      {"--duid-gadget", text(o.duidGadgetOutput)},
      {"--toolpath", text(o.toolpath)},
      {"--installer-pause-ms", number(pauseMs)},
      {"--no-success",
       [&](const std::string& v) {
         o.installsWithoutSuccess = v == "first" ? 1 : v == "both" ? 2 : -1;
         return o.installsWithoutSuccess > 0;
       }},
      {"--push-refusal", [&](const std::string& v) { return o.pushRefusal = v, true; }},
      {"--save-push", text(parsed.savePush)},
      {"--host-pc", text(o.hostPc)},
      {"--packets-before-cnxn", number(o.packetsBeforeCnxn)},
      {"--close-on-open", text(o.closeOnOpen)},
      {"--drop-during", text(o.dropDuring)},
      {"--hang-on", text(o.hangOn)},
      {"--trickle-on", text(o.trickleOn)},
      {"--trickle-ms", number(trickleMs)},
      {"--flood-on", text(o.floodOn)},
      {"--flood-piece", number(o.floodPieceSize)},
  };
  bool badBanner = false;
  const std::map<std::string, bool*> flags = {
      {"--close-instead-of-verdict", &o.closeInsteadOfVerdict},
      {"--refuse", &o.refuse},
      {"--silent", &o.silent},
      {"--oversized", &o.oversized},
      {"--bad-utf8-banner", &badBanner},
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (auto flag = flags.find(args[i]); flag != flags.end()) {
      *flag->second = true;
    } else if (auto setter = withValue.find(args[i]);
               setter != withValue.end() && i + 1 < args.size()) {
      if (!setter->second(args[++i])) return false;
    } else {
      return false;
    }
  }
  o.installerPause = std::chrono::milliseconds(pauseMs);
  o.trickleInterval = std::chrono::milliseconds(trickleMs);
  if (badBanner) o.banner = "device::Bad\xff\xfeName";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Parsed parsed;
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
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::mutex out;
  std::atomic<FakeTV*> running = nullptr;
  parsed.options.onEvent = [&](const std::string& event) {
    std::lock_guard lock(out);
    std::cout << event << std::endl;
    if (event.starts_with("push ") && !parsed.savePush.empty() && running) {
      std::ofstream(parsed.savePush, std::ios::binary) << running.load()->pushedFile();
    }
  };
  try {
    FakeTV tv(parsed.options);
    running = &tv;
    {
      std::lock_guard lock(out);
      std::cout << "ready " << tv.address() << ":" << tv.port() << std::endl;
    }
    int signal = 0;
    sigwait(&stop, &signal);
    running = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "kivano-fake-tv: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
