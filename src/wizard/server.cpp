#include "wizard/server.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <optional>

#include "base/percent_decoding.h"
#include "platform/assets.h"
#include "platform/await.h"
#include "platform/http_toolkit.h"
#include "platform/listen.h"
#include "platform/log.h"
#include "wizard/about.h"
#include "wizard/event_stream.h"
#include "wizard/http_path.h"
#include "wizard/page.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Response = HttpAnswer;
using RequestParser = HttpRequestParser;
using RequestHeader = http::request_header<>;

constexpr std::size_t kCommandBodyLimit = 4096;
constexpr std::size_t kHeaderLimit = 64 * 1024;

// --- answers ---------------------------------------------------------------------------------

// A person can meet these in the browser (a mistyped address, a name for this computer other than
// 127.0.0.1): each says where the page is.
std::string withPageAddress(std::string_view sentence) {
  return std::string(sentence) +
         " Kivano TV Kurulum sayfasını http://127.0.0.1:" + std::to_string(kWizardPort) +
         "/ adresinden açın.";
}
Response forbidden() {
  return plainTextAnswer(http::status::forbidden, withPageAddress("Bu istek kabul edilmedi."));
}
Response notFound() {
  return plainTextAnswer(http::status::not_found, withPageAddress("Bu adreste bir sayfa yok."));
}
Response badRequest() {
  return plainTextAnswer(http::status::bad_request, withPageAddress("Bu adres okunamadı."));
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
    return plainTextAnswer(http::status::internal_server_error,
                           "Kurulum sayfası bulunamadı. Kivano TV Kurulum'u yeniden indirip tekrar "
                           "deneyin.");
  }
  // Read for each page: the address to type on the TV is the best one now, not at start-up.
  const LocalAddresses addresses = app.listAddresses();
  const std::string& hostIP = addresses.ranked.empty() ? app.hostIP : addresses.ranked.front().ip;
  Response response =
      content("text/html; charset=utf-8", buildWizardPage(*stored, hostIP, app.token, addresses));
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

asio::awaitable<Response> guard(App& app, const CommandHandler& command, beast::tcp_stream& stream,
                                beast::flat_buffer& buffer, RequestParser& parser) {
  const auto& request = parser.get();
  if (request.method_string() != "POST" || !carriesToken(app, request)) co_return forbidden();

  std::string body = co_await readBodyUpTo(stream, buffer, parser, kCommandBodyLimit);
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

// --- session ---------------------------------------------------------------------------------

bool hostAllowed(const RequestHeader& request) {
  auto host = request.find(http::field::host);
  if (host == request.end()) return false;
  return namesLoopbackListener(host->value(), kWizardPort);
}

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

asio::awaitable<void> session(App& app, const std::vector<CommandRoute>& commands,
                              tcp::socket socket, ConnectionLimits limits) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    RequestParser parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(boost::none);  // bodies are read only as far as a handler wants them

    // Read a request header (and below, the body a handler wants) in time: a client that stays
    // idle or trickles is closed at the deadline.
    stream.expires_after(limits.request);
    auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, kAwait);
    if (ec) break;
    const auto& request = parser.get();
    auto target = parseTarget({request.target().data(), request.target().size()});
    const unsigned version = request.version();

    Response response;
    if (!hostAllowed(request)) {
      response = forbidden();
    } else if (!target) {
      response = badRequest();
    } else if (std::string clean = cleanPath(target->path); clean != target->path) {
      response = movedPermanently(redirectLocation(clean, target->query));
    } else if (target->path == kAboutPath) {
      response = content("application/json", aboutBody());
    } else if (target->path == "/api/log") {
      response = serveLog(app, request);
    } else if (target->path == "/api/events") {
      stream.expires_never();  // open as long as the page, with its pings
      co_await serveEvents(app, stream, version);
      break;
    } else if (auto route =
                   std::find_if(commands.begin(), commands.end(),
                                [&](const CommandRoute& r) { return r.path == target->path; });
               route != commands.end()) {
      response = co_await guard(app, route->handler, stream, buffer, parser);
    } else {
      response = serveStatic(app, target->path);
    }

    // Send the response. A body nobody read leaves the connection out of step: close it.
    const bool keepAlive = request.keep_alive() && parser.is_done();
    const bool head = request.method() == http::verb::head;
    stream.expires_after(limits.response);
    ec = co_await sendAnswer(stream, response, version, keepAlive, head);
    if (ec || !keepAlive) break;
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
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
  auto executor = co_await asio::this_coro::executor;
  auto routes = std::make_shared<const std::vector<CommandRoute>>(std::move(commands));
  for (;;) {
    auto [ec, socket] = co_await acceptConnection(acceptor);
    if (ec) co_return ec;
    asio::co_spawn(
        executor,
        [&app, routes, limits, s = std::move(socket)]() mutable -> asio::awaitable<void> {
          co_await session(app, *routes, std::move(s), limits);
        },
        // A session that throws (out of memory, a surprise) ends alone; the server goes on.
        [](std::exception_ptr failure) {
          if (failure) logException("session failed: ", failure);
        });
  }
}

}  // namespace kivano
