// Builds the wizard page as served at "/": the stored page with its phone sentences rewritten
// for a computer and the bridge script put in front of the page's own first script, and the
// content policy that allows only what such a page uses. Pure text work; no networking headers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "install/required_platform.h"
#include "platform/local_addresses.h"
#include "run/events.h"

namespace kivano {

// This computer's addresses as the page reads them: [{ip, adapter, kind}], best first.
std::vector<events::Address> addressList(const LocalAddresses& addresses);

// The bridge script element that defines window.KivanoInstallerBridge and feeds the event
// stream to window.onKivanoInstallerEvent. getDeviceWifiIp gives `hostIP`; getDeviceAddresses
// gives {addresses: [{ip, adapter, kind}], vpnHoldsDefaultRoute} from `addresses`;
// getPlatformNeeded gives {version, modelYear}, what the embedded package requires of a TV.
std::string bridgeScript(std::string_view hostIP, std::string_view token,
                         const LocalAddresses& addresses = {}, const PlatformNeeded& needed = {});

// The page with the desktop wording (words/desktop_wording.h) and the bridge inserted before the
// first "<script>".
std::string buildWizardPage(std::string_view storedPage, std::string_view hostIP,
                            std::string_view token, const LocalAddresses& addresses = {},
                            const PlatformNeeded& needed = {});

// The Content-Security-Policy of a served page: its own inline scripts (each by its SHA-256, so
// no other script runs), its inline styles, pictures and fonts from this server, requests to this
// server only, and no framing by any other page.
std::string pageContentPolicy(std::string_view page);

}  // namespace kivano
