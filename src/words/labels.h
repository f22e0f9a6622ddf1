// The page's button labels that the server's sentences name ("“Adımları tekrarla” düğmesiyle").
// The page reads the same labels from its "kivano-labels" data block; a unit test holds each
// constant here against its key there, so a button renamed on the page alone fails a test instead
// of leaving advice that names a button nobody can find. Labels only: no sentences.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kivano {

inline constexpr std::string_view kRepeatStepsLabel = "Adımları tekrarla";
inline constexpr std::string_view kReopenSignInLabel = "Giriş sayfasını tekrar aç";
inline constexpr std::string_view kRetryLabel = "Tekrar dene";
inline constexpr std::string_view kSaveLogLabel = "Günlüğü kaydet";
inline constexpr std::string_view kSignInAndInstallLabel = "Giriş yap ve kur";

struct PageLabel {
  std::string_view key;  // its key in the page's "kivano-labels" block
  std::string_view label;
};

// Every label a sentence of the server names, with its key on the page.
inline constexpr std::array<PageLabel, 5> kPageLabels = {{
    {"repeatSteps", kRepeatStepsLabel},
    {"reopenSignIn", kReopenSignInLabel},
    {"retry", kRetryLabel},
    {"saveLog", kSaveLogLabel},
    {"signInAndInstall", kSignInAndInstallLabel},
}};

// A label as a sentence names it: “Tekrar dene”.
inline std::string quotedLabel(std::string_view label) {
  return "“" + std::string(label) + "”";
}

}  // namespace kivano
