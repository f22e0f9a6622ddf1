/*
 * Prepares the wizard's page for the browser. buildWizardPage rewords the stored page and puts
 * bridgeScript's output ahead of its first script; pageContentPolicy then derives from the
 * finished page a policy that admits its inline scripts by hash. In the browser the bridge posts
 * commands with the token, and their results come back separately through the event stream, which
 * it passes to window.onKivanoInstallerEvent.
 */
#include "wizard/page.h"

#include <openssl/evp.h>

#include "base/base64_text.h"
#include "base/json_text.h"
#include "run/event_value.h"
#include "words/desktop_wording.h"

namespace kivano {
namespace {

// The page speaks of a phone; served from this program it speaks of a computer. Replaces every
// occurrence of each old text in one left-to-right pass, so that text put in by a replacement is
// never searched again.
std::string applyDesktopWording(std::string_view page) {
  const auto& wording = desktopWording();
  std::string out;
  out.reserve(page.size() + 256);
  size_t i = 0;
  while (i < page.size()) {
    bool replaced = false;
    // The first entry that matches at this position wins, so where one old text begins with
    // another, the longer one has to stand earlier in the table. An old text must not be empty: it
    // would match without moving `i`, and the loop would never end.
    for (const auto& [from, to] : wording) {
      if (page.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    // Unmatched text is copied byte by byte, which leaves multi-byte characters intact.
    if (!replaced) out += page[i++];
  }
  return out;
}

// What getDeviceAddresses hands the page.
std::string addressesJson(const LocalAddresses& addresses) {
  return toJson(Record{{{"addresses", recordValue(addressList(addresses))},
                        {"vpnHoldsDefaultRoute", addresses.tunnelHoldsDefaultRoute}}});
}

// What getPlatformNeeded hands the page: the version, and the model year the page names.
std::string platformNeededJson(const PlatformNeeded& needed) {
  return toJson(Record{{{"version", needed.version}, {"modelYear", needed.modelYear}}});
}

// The CSP source that allows one inline script: 'sha256-' and the base64 of its text's digest.
std::string scriptHashSource(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr);
  // The raw digest bytes are encoded, not their hexadecimal form: 32 bytes of SHA-256 become 44
  // base64 characters.
  return "'sha256-" + base64Encode({reinterpret_cast<const char*>(digest), size}) + "'";
}

}  // namespace

// Keeps the order of `ranked`, so the best candidate stays first for the page.
std::vector<events::Address> addressList(const LocalAddresses& addresses) {
  std::vector<events::Address> list;
  for (const LocalAddress& a : addresses.ranked) {
    list.push_back({.ip = a.ip, .adapter = a.adapter, .kind = std::string(kindName(a.kind))});
  }
  return list;
}

// Only the four values at the top vary; they are written as JSON, which JavaScript reads as
// literals. They and the token stay local to the function, and the page reaches just what is put
// on window.KivanoInstallerBridge.
std::string bridgeScript(std::string_view hostIP, std::string_view token,
                         const LocalAddresses& addresses, const PlatformNeeded& needed) {
  std::string script = "<script>\n(function () {\n";
  script += "  var HOST_IP = " + jsonQuote(hostIP) + ";\n";
  script += "  var TOKEN = " + jsonQuote(token) + ";\n";
  script += "  var ADDRESSES = " + addressesJson(addresses) + ";\n";
  script += "  var NEEDED = " + platformNeededJson(needed) + ";\n";
  // `expired` makes the first 403 the only one reported, even when several requests are refused
  // together. The two getters that return objects hand out a fresh copy through JSON, so the page
  // cannot alter the bridge's own data. A command's HTTP answer is checked only for a refused
  // token, and a failed fetch is swallowed.
  script += R"JS(  var expired = false;
  function refusedToken(response) {
    if (response.status !== 403 || expired) return;
    expired = true;
    if (window.onKivanoInstallerEvent) window.onKivanoInstallerEvent("sessionExpired", {});
  }
  function post(path, body) {
    // Once refused, every later command would be refused too (and a late refusal could land
    // after the reload): an expired tab sends nothing more.
    if (expired) return;
    var answer = fetch(path, {
      method: "POST",
      headers: { "X-Kivano-Token": TOKEN, "Content-Type": "application/json" },
      body: JSON.stringify(body || {})
    });
    answer.then(refusedToken, function () {});
  }
  // The log comes with the token, so the browser cannot fetch it by a plain link: it is read
  // here and handed to the browser's downloads as a file. Resolves true once it was handed over.
  function saveLog() {
    return fetch("/api/log", { headers: { "X-Kivano-Token": TOKEN } }).then(function (response) {
      refusedToken(response);
      if (!response.ok) return false;
      return response.blob().then(function (blob) {
        var url = URL.createObjectURL(blob);
        var link = document.createElement("a");
        link.href = url;
        link.download = "kivano-gunluk.txt";
        link.hidden = true;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
        return true;
      });
    }).catch(function () { return false; });
  }
  window.KivanoInstallerBridge = {
    getDeviceWifiIp: function () { return HOST_IP; },
    getDeviceFormFactor: function () { return "desktop"; },
    getDeviceAddresses: function () { return JSON.parse(JSON.stringify(ADDRESSES)); },
    getPlatformNeeded: function () { return JSON.parse(JSON.stringify(NEEDED)); },
    scanForTvs: function () { post("/api/scan"); },
    connectTv: function (ip) { post("/api/connect", { ip: ip }); },
    startSamsungLoginAndInstall: function (ip, duid) { post("/api/install", { ip: ip, duid: duid }); },
    cancelInstall: function () { post("/api/cancel"); },
    reopenSignIn: function () { post("/api/signin/reopen"); },
    watchTv: function (ip) { post("/api/watch", { ip: ip }); },
    saveLog: saveLog
  };
  var events = new EventSource("/api/events");
  events.onmessage = function (message) {
    var m = JSON.parse(message.data);
    if (window.onKivanoInstallerEvent) window.onKivanoInstallerEvent(m.event, m.payload);
  };
})();
</script>)JS";
  return script;
}

std::string buildWizardPage(std::string_view storedPage, std::string_view hostIP,
                            std::string_view token, const LocalAddresses& addresses,
                            const PlatformNeeded& needed) {
  // Rewording comes before the bridge goes in, so the bridge's code, addresses and token are never
  // touched by a replacement.
  std::string page = applyDesktopWording(storedPage);
  constexpr std::string_view kScriptTag = "<script>";
  size_t first = page.find(kScriptTag);
  // A page without a plain "<script>" tag is returned reworded but without a bridge.
  if (first == std::string::npos) return page;
  // The bridge has to run before the page's own first script, so that window.KivanoInstallerBridge
  // exists when that script looks for it. The tag that was found is replaced, and so is written
  // again after the bridge.
  page.replace(first, kScriptTag.size(),
               bridgeScript(hostIP, token, addresses, needed) + "\n  <script>");
  return page;
}

// Must be given the page exactly as it is sent. The hashes cover the scripts' text, including the
// token and addresses inside the bridge, so a single byte changed afterwards makes the browser
// refuse that script.
std::string pageContentPolicy(std::string_view page) {
  constexpr std::string_view kOpen = "<script>", kClose = "</script>";
  std::string scripts;
  // Only the bare tag is matched; a script tag with attributes gets no hash here.
  for (size_t open = page.find(kOpen); open != std::string_view::npos;
       open = page.find(kOpen, open + kOpen.size())) {
    // The hashed text is everything between the tags, the line breaks next to them included,
    // because the browser hashes the same span.
    const size_t body = open + kOpen.size();
    const size_t close = page.find(kClose, body);
    if (close == std::string_view::npos) break;
    // Appended in two steps: g++ 12 at -O3 warns falsely (-Wstringop-overflow) about a text put
    // in front of a temporary string.
    scripts.append(" ").append(scriptHashSource(page.substr(body, close - body)));
  }
  // Everything not listed is refused by default-src. connect-src 'self' is what lets the bridge's
  // fetch calls and its EventSource reach this server. Each entry in `scripts` brings its own
  // leading blank, so two scripts give "script-src 'sha256-…' 'sha256-…'", and a page without any
  // gets 'none'.
  return "default-src 'none'; script-src" + (scripts.empty() ? std::string(" 'none'") : scripts) +
         "; style-src 'unsafe-inline'; img-src 'self'; font-src 'self'; connect-src 'self'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace kivano
