#include "wizard/server.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <optional>

#include "base/percent_decoding.h"
#include "install/required_platform.h"
#include "platform/assets.h"
#include "platform/http_toolkit.h"
#include "platform/log.h"
#include "platform/loopback_server.h"
#include "wizard/about.h"
#include "wizard/event_stream.h"
#include "wizard/http_path.h"
#include "wizard/page.h"
#include "words/server_answers.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Response = HttpAnswer;
using RequestHeader = http::request_header<>;

constexpr std::size_t kCommandBodyLimit = 4096;
constexpr std::size_t kHeaderLimit = 64 * 1024;

// --- answers ---------------------------------------------------------------------------------

// A person can meet these in the browser: each says where the page is.
Response forbidden() {
  return plainTextAnswer(http::status::forbidden,
                         serverRefusalText(ServerRefusal::forbidden, kWizardPort));
}
Response notFound() {
  return plainTextAnswer(http::status::not_found,
                         serverRefusalText(ServerRefusal::notFound, kWizardPort));
}
Response badRequest() {
  return plainTextAnswer(http::status::bad_request,
                         serverRefusalText(ServerRefusal::badRequest, kWizardPort));
}

// The one header made from what a request sent: a value with CR or LF would end the header
// line and start one of the sender's choosing, so such a request is refused instead.
Response movedPermanently(const std::string& location) {
  if (location.find_first_of("\r\n") != std::string::npos) return badRequest();
  Response response{http::status::moved_permanently, 11};
  response.set(http::field::location, location);
  return response;
}

Response noContent() {
  return Response{http::status::no_content, 11};
}

Response content(std::string_view type, std::string body) {
  Response response{http::status::ok, 11};
  response.set(http::field::content_type, type);
  response.body() = std::move(body);
  return response;
}

// --- page and assets -------------------------------------------------------------------------

std::string_view contentTypeFor(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
  };
  for (const auto& t : types) {
    if (path.ends_with(t.extension)) return t.type;
  }
  return "application/octet-stream";
}

Response servePage(const App& app) {
  auto stored = embeddedFile("guide.html");
  if (!stored) {
    return plainTextAnswer(http::status::internal_server_error, kMissingPageText);
  }
  // Read for each page: the address to type on the TV is the best one now, not at start-up.
  const LocalAddresses addresses = app.listAddresses();
  const std::string& hostIP = addresses.ranked.empty() ? app.hostIP : addresses.ranked.front().ip;
  Response response =
      content("text/html; charset=utf-8",
              buildWizardPage(*stored, hostIP, app.token, addresses, platformNeeded()));
  response.set(http::field::cache_control, "no-store");
  response.set("Content-Security-Policy", pageContentPolicy(response.body()));
  return response;
}

// "/" and every path that no other route takes. The package and the CA certificate live in the
// asset tree but are never handed out.
Response serveStatic(const App& app, const std::string& path) {
  if (path == "/" || path == "/index.html") return servePage(app);
  if (path.ends_with(".wgt") || path.ends_with(".crt")) return notFound();
  auto file = embeddedFile(std::string_view(path).substr(1));
  if (!file) return notFound();
  return content(contentTypeFor(path), std::string(*file));
}

// --- command guard ---------------------------------------------------------------------------

bool tokenMatches(const std::string& token, std::string_view presented) {
  return presented.size() == token.size() &&
         CRYPTO_memcmp(presented.data(), token.data(), token.size()) == 0;
}

// True when the request carries the run's token in its X-Kivano-Token header.
bool carriesToken(const App& app, const RequestHeader& request) {
  auto tokenField = request.find("X-Kivano-Token");
  if (tokenField == request.end()) return false;
  return tokenMatches(app.token, {tokenField->value().data(), tokenField->value().size()});
}

asio::awaitable<Response> guard(App& app, const CommandHandler& command, HttpRequest& request) {
  const auto& header = request.header();
  if (header.method_string() != "POST" || !carriesToken(app, header)) co_return forbidden();

  std::string body = co_await request.readBody(kCommandBodyLimit);
  CommandArgs args = decodeCommandArgs(body);
  // Whatever a command throws, when called or later, ends here, never in the I/O context's run().
  asio::co_spawn(
      app.executor,
      [&app, command, args = std::move(args)]() mutable -> asio::awaitable<void> {
        co_await command(app, std::move(args));
      },
      [](std::exception_ptr failure) {
        if (failure) logException("command failed: ", failure);
      });
  co_return noContent();
}

// --- the log ---------------------------------------------------------------------------------

// GET with the page's token: the log file as a download, for the user to attach when asking for
// help. Guarded like a command, since the log names this computer's addresses and the TV.
Response serveLog(const App& app, const RequestHeader& request) {
  if (request.method_string() != "GET" || !carriesToken(app, request)) return forbidden();
  auto contents = logFileContents();
  if (!contents) return notFound();
  Response response = content("text/plain; charset=utf-8", std::move(*contents));
  response.set(http::field::content_disposition, "attachment; filename=\"kivano-gunluk.txt\"");
  response.set(http::field::cache_control, "no-store");
  return response;
}

// --- requests --------------------------------------------------------------------------------

struct Target {
  std::string path;  // decoded
  std::string query;
};

std::optional<Target> parseTarget(std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  size_t question = target.find('?');
  auto path = decodePercentEscapes(target.substr(0, question));
  if (!path) return std::nullopt;
  return Target{*path,
                question == std::string_view::npos ? "" : std::string(target.substr(question))};
}

// Every request whose Host is ours: the routes in order, "/" and the assets last.
asio::awaitable<HttpReply> answer(App& app, const std::vector<CommandRoute>& commands,
                                  HttpRequest& request) {
  const auto& header = request.header();
  auto target = parseTarget({header.target().data(), header.target().size()});
  if (!target) co_return badRequest();
  if (std::string clean = cleanPath(target->path); clean != target->path) {
    co_return movedPermanently(redirectLocation(clean, target->query));
  }
  if (target->path == kAboutPath) co_return content("application/json", aboutBody());
  if (target->path == "/api/log") co_return serveLog(app, header);
  if (target->path == "/api/events") {
    // Open as long as the page, with its pings.
    co_await serveEvents(app, request.takeOver(), header.version());
    co_return HttpReply::tookOver();
  }
  auto route = std::find_if(commands.begin(), commands.end(),
                            [&](const CommandRoute& r) { return r.path == target->path; });
  if (route != commands.end()) co_return co_await guard(app, route->handler, request);
  co_return serveStatic(app, target->path);
}

LoopbackServerSettings wizardSettings(ConnectionLimits limits) {
  return {.port = kWizardPort,
          .foreignHost = [] { return HttpReply(forbidden()); },
          .headerLimit = kHeaderLimit,
          .deadlines = {
              .request = limits.request, .bodyByRequestDeadline = true, .answer = limits.response}};
}

}  // namespace

CommandArgs decodeCommandArgs(std::string_view body) {
  CommandArgs args;
  boost::json::stream_parser parser;
  boost::system::error_code ec;
  parser.write_some(body.data(), body.size(), ec);  // stops after the first complete value
  if (!ec && !parser.done()) parser.finish(ec);
  if (ec || !parser.done()) return args;
  boost::json::value value = parser.release();
  if (!value.is_object()) return args;
  for (const auto& member : value.as_object()) {
    const auto* text = member.value().if_string();
    args[std::string(member.key())] = text ? std::string(*text) : std::string();
  }
  return args;
}

asio::awaitable<boost::system::error_code> serveWizard(App& app, tcp::acceptor& acceptor,
                                                       std::vector<CommandRoute> commands,
                                                       ConnectionLimits limits) {
  auto routes = std::make_shared<const std::vector<CommandRoute>>(std::move(commands));
  LoopbackServer server(acceptor, wizardSettings(limits), [&app, routes](HttpRequest& request) {
    return answer(app, *routes, request);
  });
  co_return co_await server.serve();
}

}  // namespace kivano
