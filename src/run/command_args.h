// What a wizard command receives: the request body as a table of texts. A member that is absent
// or not text reads as empty.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kivano {

using CommandArgs = std::map<std::string, std::string, std::less<>>;

// Reads a member of the table, empty text when absent.
inline std::string argument(const CommandArgs& args, std::string_view key) {
  auto found = args.find(key);
  return found == args.end() ? std::string() : found->second;
}

}  // namespace kivano
