// A small blocking HTTP client for tests, and a reader of server-sent-event streams.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace kivano::test {

struct HttpReply {
  int status = 0;                              // 0 when the exchange failed
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::map<std::string, std::string> headers = {};  // Host defaults to "127.0.0.1:<port>"
  std::string body = {};
  std::string address = "127.0.0.1";
  unsigned short port = 47940;
};

HttpReply httpRequest(const HttpRequest& request);
inline HttpReply httpGet(const std::string& target, unsigned short port = 47940) {
  return httpRequest({.target = target, .port = port});
}

// The token the served page hands to its bridge script.
std::string tokenFromPage(const std::string& page);

// Holds one "/api/events" stream open and reads it line by line.
class EventStreamClient {
 public:
  explicit EventStreamClient(unsigned short port = 47940);
  ~EventStreamClient();

  // The next non-empty line of the stream (": hello", ": ping", "data: {...}") within `limit`.
  std::optional<std::string> nextLine(std::chrono::milliseconds limit);
  // The next event (skipping comment lines) as its JSON object {"event":..., "payload":...}.
  std::optional<boost::json::value> nextEvent(std::chrono::milliseconds limit);
  // The next event with this name, skipping others.
  std::optional<boost::json::value> waitFor(const std::string& name,
                                            std::chrono::milliseconds limit);

 private:
  struct State;
  State* state_;
};

}  // namespace kivano::test
