#include "selftest.h"

#include <cstdio>
#include <functional>
#include <map>

#include "auth_parse.h"
#include "json_text.h"

namespace kivano {
namespace {

int failWith(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// -selftest-auth TEXT: the credentials found in a callback text, as JSON, or null.
int parseCallback(const std::vector<std::string>& args) {
  Value record;
  if (auto auth = parseAuth(args[1])) {
    record = Record{
        {{"AccessToken", auth->AccessToken}, {"UserID", auth->UserID}, {"Email", auth->Email}}};
  }
  writeOut(toJson(record) + "\n");
  return 0;
}

struct Mode {
  std::size_t arguments;  // positional arguments after the mode word
  const char* usage;
  std::function<int(const std::vector<std::string>&)> run;
};

const std::map<std::string, Mode, std::less<>>& modes() {
  static const std::map<std::string, Mode, std::less<>> table = {
      // Each stage's mode is registered here as it is built.
      {"-selftest-auth", {1, "CALLBACK_TEXT", parseCallback}},
  };
  return table;
}

}  // namespace

int selftest(const std::vector<std::string>& args) {
  const std::string word = args.empty() ? std::string() : args[0];
  auto mode = modes().find(word);
  if (mode == modes().end()) return failWith("unknown selftest " + word);
  if (args.size() - 1 < mode->second.arguments) {
    return failWith("usage: " + word + " " + mode->second.usage);
  }
  return mode->second.run(args);
}

}  // namespace kivano
