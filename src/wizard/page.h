// Builds the wizard page as served at "/": the stored page with its phone sentences rewritten
// for a computer and the bridge script put in front of the page's own first script.
// Pure text work; no networking headers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kivano {

// The bridge script element that defines window.KivanoInstallerBridge and feeds the event
// stream to window.onKivanoInstallerEvent.
std::string bridgeScript(std::string_view hostIP, std::string_view token);

// The desktop wording: each sentence of the stored page that speaks of a phone, and what this
// program says instead. A sentence edited in the page alone would silently stay a phone's.
std::span<const std::pair<std::string_view, std::string_view>> desktopWording();

// The page with the desktop wording and the bridge inserted before the first "<script>".
std::string buildWizardPage(std::string_view storedPage, std::string_view hostIP,
                            std::string_view token);

}  // namespace kivano
