#include "run/app.h"

#include "platform/log.h"

namespace kivano {

App::App(boost::asio::any_io_executor executor, std::string token, std::string hostIP)
    : executor(std::move(executor)),
      token(std::move(token)),
      hostIP(std::move(hostIP)),
      lastSeen(std::chrono::steady_clock::now()) {}

void App::emit(const std::string& name, Value payload) {
  logLine("event " + name + " " + toText(payload));
  Event event{name, std::make_shared<const Value>(std::move(payload))};
  std::lock_guard lock(mu);
  for (const auto& queue : clients) {
    // A full queue drops the event for that subscriber only.
    (void)queue->try_send(boost::system::error_code{}, event);
  }
}

void App::progress(const std::string& stage, int percent, const std::string& message) {
  emit("installProgress", Map{{"message", message}, {"percent", percent}, {"stage", stage}});
}

}  // namespace kivano
