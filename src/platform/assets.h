// The embedded asset tree: every file under assets/ is compiled into the executable, so nothing
// is read from disk at run time. Paths are relative to assets/, with "/" separators
// ("guide.html", "poster/kivano-mark.svg", "KivanoSamsung.wgt").
#pragma once

#include <optional>
#include <string_view>

namespace kivano {

std::optional<std::string_view> embeddedFile(std::string_view path);

}  // namespace kivano
