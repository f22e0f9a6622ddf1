// What the user is told about a failure: its family, a stable id the page may look at, and a
// short Turkish explanation that names the next step. The raw error text stays with the caller
// (the page folds it under "Ayrıntılar"). install_failure and connect_failure make them.
#pragma once

#include <string>

namespace kivano {

struct FailureExplanation {
  std::string family;  // e.g. "certificate_chain", "connect_refused"
  std::string explanation;
};

}  // namespace kivano
