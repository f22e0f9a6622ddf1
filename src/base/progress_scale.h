// Where each stage of an install stands on the page's progress bar: one table for the whole
// install, read by the install pipeline and by the TV step alike. A stage that moves (the push, the
// TV's installer) owns a band of percentages; the others stand at one point. Pure code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/records.h"

namespace kivano {

enum class InstallStage {
  auth,
  certCsr,
  certRequest,
  signWgt,
  connect,
  push,
  install,
  launch,
  done
};

struct StageBand {
  std::string_view name;  // the "stage" of the progress event
  int from;               // where the stage starts
  int to;                 // where it ends when all of its work is done
};

inline constexpr std::array<StageBand, 9> kInstallStages = {{
    {"auth", 5, 5},
    {"cert_csr", 15, 15},
    {"cert_request", 28, 28},
    {"sign_wgt", 40, 40},
    {"connect", 45, 45},
    {"push", 52, 72},
    {"install", 75, 93},
    {"launch", 95, 95},
    {"done", 100, 100},
}};

constexpr const StageBand& band(InstallStage stage) {
  return kInstallStages[static_cast<std::size_t>(stage)];
}

// from + done * (to - from) / total, the remainder dropped, without overflow for any `done`. Work
// reported beyond `total` reaches beyond the band (the TV's installer may count past 100).
constexpr std::uint64_t percentWithin(InstallStage stage, std::uint64_t done, std::uint64_t total) {
  const StageBand& b = band(stage);
  const auto span = static_cast<std::uint64_t>(b.to - b.from);
  if (total == 0) return static_cast<std::uint64_t>(b.to);
  return static_cast<std::uint64_t>(b.from) + done / total * span + done % total * span / total;
}

// Reports `stage` at `percent` with `message`.
inline void reportProgress(const ProgressFn& progress, InstallStage stage, int percent,
                           const std::string& message) {
  progress(std::string(band(stage).name), percent, message);
}

// Reports the start of `stage` with `message`.
inline void reportStage(const ProgressFn& progress, InstallStage stage,
                        const std::string& message) {
  reportProgress(progress, stage, band(stage).from, message);
}

}  // namespace kivano
