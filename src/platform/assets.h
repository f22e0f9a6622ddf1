// The embedded asset tree: every file under assets/ is compiled into the executable, so nothing
// is read from disk at run time. Paths are relative to assets/, with "/" separators
// ("guide.html", "poster/kivano-mark.svg", "KivanoSamsung.wgt"). Also the app those files carry.
#pragma once

#include <optional>
#include <string_view>

namespace kivano {

std::optional<std::string_view> embeddedFile(std::string_view path);

// The two build-time inputs in the tree (CMakeLists.txt puts them there under these names): the
// signed app package, and the certificate of the authority that issues distributor certificates.
inline constexpr std::string_view kPackageFile = "KivanoSamsung.wgt";
inline constexpr std::string_view kCaCertificateFile = "vd_tizen_dev_public2.crt";

// The id of the app in that package: the TV installs and starts it by this id, and the page is
// told it when the install succeeded.
inline constexpr std::string_view kAppId = "KivanoSgTV.KivanoSamsung";

}  // namespace kivano
