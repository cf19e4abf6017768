/*
 * Builds requests, checks answers and normalises text for the service operations. An ordinary call
 * goes from a path through serviceUrl and the session headers to the shared net() client; sendOnce
 * instead makes a client for one request and closes it afterwards. Bodies pass through bodyText,
 * which cleans a copy before writing it. Answers come back with their status unjudged, so each
 * caller must check it before calling answerObject.
 */
#include "api/request.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace td::api {

namespace {

// A worklist, not recursion: a body may carry values taken from answers.
void zeroNonFinite(Json& root) {
  // The pointers stay valid because the loop replaces numbers in place and never adds or removes
  // elements of a container.
  std::vector<Json*> todo{&root};
  while (!todo.empty()) {
    Json* v = todo.back();
    todo.pop_back();
    if (v->is_number_float()) {
      *v = json::finiteOrZero(v->get<double>());
    } else if (v->is_structured()) {
      for (auto& e : *v) todo.push_back(&e);
    }
  }
}

// Accepts the characters HTTP allows in a token, so separators such as "/", ";", "=", quotes and
// spaces end one.
bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

[[noreturn]] void badMediaType(std::string_view text) {
  throw FormatException("Invalid media type: \"" + std::string(text) + "\"");
}

}  // namespace

std::string num(std::int64_t v) { return json::intText(v); }

Task<HttpResponse> sendOnce(HttpRequest request) {
  auto client = std::make_shared<TimeoutClient>(std::make_shared<SoupClient>(), kOneOffStall);
  HttpResponse r;
  try {
    r = co_await client->fetch(std::move(request));
  } catch (...) {
    // Closed on both paths: here before the error travels on, and below once the whole answer has
    // been received.
    client->close();
    throw;
  }
  client->close();
  co_return r;
}

std::string bodyText(const Json& body) {
  // The clean-up writes into the tree, so it works on a copy and leaves the caller's value
  // unchanged.
  Json copy = body;
  zeroNonFinite(copy);
  // An indent of -1 gives compact text on one line; the replace handler substitutes U+FFFD for
  // invalid UTF-8 where the default would throw.
  return copy.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Json answerObject(const HttpResponse& answer) {
  Json v = answer.json();
  // Called for its check alone: a valid JSON array or text is refused here, so callers can look up
  // keys directly.
  json::asObject(v);
  return v;
}

Exception statusFailure(std::string_view method, std::string_view path, int status) {
  return Exception(std::string(method) + " " + std::string(path) + " \u2192 " + num(status));
}

std::string encodeQueryComponent(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The bound of 0x80 keeps bytes of multi-byte characters out even if the locale counts them as
    // letters. "é a" is C3 A9 20 61 in bytes and becomes "%C3%A9+a".
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Scans once from left to right with i as the shared position, rebuilding the text in a uniform
// shape: " Image/JPEG ;Q=1" gives "image/jpeg; q=1". Parameter names are lower-cased, their values
// keep their case.
std::string parseMediaType(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipSpace = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  auto token = [&] {
    std::size_t b = i;
    while (i < n && isTokenChar(static_cast<unsigned char>(text[i]))) ++i;
    // An empty token is an error, which rejects "/png", "image/" and "a/b; =x".
    if (i == b) badMediaType(text);
    return text.substr(b, i - b);
  };
  skipSpace();
  std::string type = lower(token());
  if (i >= n || text[i] != '/') badMediaType(text);
  ++i;
  std::string out = type + "/" + lower(token());
  skipSpace();
  while (i < n) {
    if (text[i] != ';') badMediaType(text);
    ++i;
    skipSpace();
    // A trailing semicolon is tolerated and dropped: "text/plain;" gives "text/plain".
    if (i == n) break;
    std::string name = lower(token());
    if (i >= n || text[i] != '=') badMediaType(text);
    ++i;
    std::string value;
    if (i < n && text[i] == '"') {
      // b stays on the opening quote, so the copied value keeps both quotes and its escapes.
      std::size_t b = i++;
      while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      // A backslash advances by two, so i can end up past n as well as at it; either way the
      // closing quote is missing.
      if (i >= n) badMediaType(text);
      ++i;
      value = std::string(text.substr(b, i - b));
    } else {
      value = std::string(token());
    }
    out += "; " + name + "=" + value;
    skipSpace();
  }
  return out;
}

// Looks for a message in an answer that may be anything, such as an HTML error page: text that
// does not parse gives no message instead of an error.
std::optional<std::string> errMsg(std::string_view answerText) {
  try {
    Json v = json::parse(answerText);
    if (!v.is_object()) return std::nullopt;
    auto it = v.find("detail");
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  } catch (const json::ParseError&) {
    return std::nullopt;
  }
}

Task<HttpResponse> authGet(const Auth& auth, std::string path, std::size_t maxBodyBytes) {
  co_return co_await net().get(serviceUrl(path), auth.authHeader(), maxBodyBytes);
}

Task<HttpResponse> authDelete(const Auth& auth, std::string path) {
  co_return co_await net().del(serviceUrl(path), auth.authHeader());
}

Task<HttpResponse> authPostEmpty(const Auth& auth, std::string path) {
  co_return co_await net().post(serviceUrl(path), auth.authHeader());
}

// Takes the body by reference and serialises it before the request is sent, so the body must live
// until the task has been awaited.
Task<HttpResponse> authSendJson(const Auth& auth, std::string method, std::string path, const Json& body) {
  HttpRequest req;
  req.method = std::move(method);
  req.url = serviceUrl(path);
  req.headers = auth.jsonHeaders();
  req.body = bodyText(body);
  co_return co_await net().send(std::move(req));
}

}  // namespace td::api
