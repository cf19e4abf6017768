// The value types of the fake: requests, answers, faults, path patterns, the blob handler.
#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/gobj.h"
#include "fake_service/fake_service.h"

namespace td::fake {

namespace {

// Comparing the sizes first makes this a whole-name match. The bounded compare alone would take
// "Range" as equal to the first five characters of "Range-Unit". The bound is also needed because
// a string_view need not end in a NUL.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// The first entry in arrival order wins. Later values of a repeated header can be reached only by
// walking `headers`.
std::optional<std::string> findIn(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (equalsNoCase(k, name)) return v;
  }
  return std::nullopt;
}

}  // namespace

// Request ----------------------------------------------------------------------------------------

std::optional<std::string> Request::findHeader(std::string_view name) const { return findIn(headers, name); }

std::string Request::header(std::string_view name) const { return findHeader(name).value_or(""); }

// A missing name and a "*" that matched an empty rest both come back as "". Look in `params`
// itself to tell them apart.
std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// Unlike param(), this keeps a key stored with an empty value apart from a key that is missing.
std::optional<std::string> Request::queryParam(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

std::string Request::target() const { return rawQuery.empty() ? path : path + "?" + rawQuery; }

Json Request::json() const { return Json::parse(body); }

std::vector<MultipartPart> Request::multipart() const {
  std::vector<MultipartPart> parts;
  // libsoup takes the part boundary from Content-Type, so the request's headers are first copied
  // into a header set of its own type.
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  GBytes* all = g_bytes_new(body.data(), body.size());
  SoupMultipart* mp = soup_multipart_new_from_message(h, all);
  g_bytes_unref(all);
  soup_message_headers_unref(h);
  // Both inputs are released before this test, so the early return for a body that is not
  // multipart leaks nothing.
  if (!mp) return parts;
  for (int i = 0; i < soup_multipart_get_length(mp); ++i) {
    SoupMessageHeaders* ph = nullptr;
    GBytes* pb = nullptr;
    // The part's headers and bytes stay owned by `mp`. Everything is therefore copied into `part`,
    // and `mp` is freed only after the loop.
    if (!soup_multipart_get_part(mp, i, &ph, &pb)) continue;
    MultipartPart part;
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, ph);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) part.headers.emplace_back(name, value);
    char* disposition = nullptr;
    GHashTable* dparams = nullptr;
    // The disposition string and its table are allocated only when this call succeeds, so they are
    // freed inside the branch. A part without the header keeps an empty name and filename.
    if (soup_message_headers_get_content_disposition(ph, &disposition, &dparams)) {
      if (auto* n = static_cast<const char*>(g_hash_table_lookup(dparams, "name"))) part.name = n;
      if (auto* f = static_cast<const char*>(g_hash_table_lookup(dparams, "filename"))) part.filename = f;
      g_free(disposition);
      g_hash_table_destroy(dparams);
    }
    if (const char* ct = soup_message_headers_get_one(ph, "Content-Type")) part.contentType = ct;
    gsize len = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(pb, &len));
    // GBytes may give a null pointer for an empty part, and assign() must not get one even with
    // length 0.
    part.body.assign(data ? data : "", len);
    parts.push_back(std::move(part));
  }
  soup_multipart_free(mp);
  return parts;
}

// Response ---------------------------------------------------------------------------------------

Response& Response::header(std::string name, std::string value) {
  // Appends without replacing: a second call with the same name leaves two entries, of which
  // findIn() sees the first.
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Response json(int status, const Json& body) {
  // dump() writes compact JSON with keys in insertion order, and throws when a string is not valid
  // UTF-8.
  return Response{status, {{"Content-Type", "application/json"}}, body.dump()};
}

Response text(int status, std::string body, std::string contentType) {
  return Response{status, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

Response bytes(int status, std::string body, std::string contentType) {
  return text(status, std::move(body), std::move(contentType));
}

Response empty(int status) { return Response{status, {}, {}}; }

Response detail(int status, std::string message) { return json(status, Json{{"detail", std::move(message)}}); }

// Fault ------------------------------------------------------------------------------------------

Fault Fault::status(int code) { return respond(empty(code)); }
Fault Fault::status(int code, const Json& body) { return respond(json(code, body)); }

Fault Fault::respond(Response response) {
  Fault f{Kind::respond};
  f.response = std::move(response);
  return f;
}

// Shares its kind with the endless stallHead; only a set `delay` tells the two apart, here and in
// name().
Fault Fault::delayHead(std::chrono::milliseconds delay) {
  Fault f{Kind::stallHead};
  f.delay = delay;
  return f;
}

Fault Fault::stallBody(std::size_t bytesFirst, std::optional<std::chrono::milliseconds> resumeAfter) {
  Fault f{Kind::stallBody};
  f.bytes = bytesFirst;
  f.delay = resumeAfter;
  return f;
}

Fault Fault::shortBody(std::size_t bytesSent) {
  Fault f{Kind::shortBody};
  f.bytes = bytesSent;
  return f;
}

Fault Fault::endlessBody(std::optional<std::uint64_t> statedLength) {
  Fault f{Kind::endlessBody};
  // 256 shifted by 20 is 268,435,456 bytes. This cap does not depend on `statedLength`, which is
  // only what the head announces.
  f.bytes = std::size_t(256) << 20;
  f.statedLength = statedLength;
  return f;
}

Fault Fault::dripBody(std::chrono::milliseconds every) {
  Fault f{Kind::dripBody};
  f.delay = every;
  return f;
}

std::string Fault::name() const {
  // Dereferences `delay`, so it may be called only when that is set. The stall cases test it
  // first; dripBody does not, so a fault of that kind must carry a delay, as the factory ensures.
  auto ms = [this] { return std::to_string(delay->count()) + "ms"; };
  switch (kind) {
    case Kind::none: return "none";
    case Kind::closeConnection: return "closeConnection";
    case Kind::resetConnection: return "resetConnection";
    // Only the status is shown, so any respond() fault with a 503 answer is logged as
    // "status(503)", whatever its body.
    case Kind::respond: return "status(" + std::to_string(response.status) + ")";
    case Kind::stallHead: return delay ? "delayHead(" + ms() + ")" : "stallHead";
    case Kind::stallBody: return "stallBody(" + std::to_string(bytes) + (delay ? "," + ms() : std::string()) + ")";
    case Kind::shortBody: return "shortBody(" + std::to_string(bytes) + ")";
    case Kind::corruptBody: return "corruptBody";
    case Kind::ignoreRange: return "ignoreRange";
    case Kind::noContentLength: return "noContentLength";
    case Kind::dripBody: return "dripBody(" + ms() + ")";
    case Kind::endlessBody: return statedLength ? "endlessBody(" + std::to_string(*statedLength) + ")" : "endlessBody";
  }
  return "?";
}

// Patterns ---------------------------------------------------------------------------------------

bool matchPath(std::string_view pattern, std::string_view path, std::map<std::string, std::string>* params) {
  // `i` walks the pattern and `j` the path. For "/groups/:id/consent" and "/groups/7/consent" both
  // reach 8 on literals, then id becomes "7" and they jump to 11 and 9. Values collect in `found`,
  // so a failed match leaves the caller's map untouched, while a success replaces its whole
  // content.
  std::map<std::string, std::string> found;
  std::size_t i = 0, j = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    bool segmentStart = i > 0 && pattern[i - 1] == '/';
    if (c == '*' && i + 1 == pattern.size()) {
      found["*"] = std::string(path.substr(j));
      j = path.size();
      ++i;
      break;
    }
    // A colon starts a name only right after a slash, so the one in "/a:b" is compared literally.
    if (c == ':' && segmentStart) {
      std::size_t nameEnd = pattern.find('/', i);
      if (nameEnd == std::string_view::npos) nameEnd = pattern.size();
      std::size_t valueEnd = path.find('/', j);
      if (valueEnd == std::string_view::npos) valueEnd = path.size();
      // A named segment must not be empty: "/pages/" does not match "/pages/:page".
      if (valueEnd == j) return false;
      found[std::string(pattern.substr(i + 1, nameEnd - i - 1))] = std::string(path.substr(j, valueEnd - j));
      i = nameEnd;
      j = valueEnd;
      continue;
    }
    if (j >= path.size() || path[j] != c) return false;
    ++i;
    ++j;
  }
  // Rejects a path that goes on after the pattern ends, such as "/me/stats" for "/me".
  if (j != path.size()) return false;
  if (params) *params = std::move(found);
  return true;
}

// Blob -------------------------------------------------------------------------------------------

namespace {

// "bytes=N-" or "bytes=N-M"; nullopt for anything else (which a server may ignore).
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> parseRange(std::string_view v) {
  std::string s = trim(v);
  if (s.rfind("bytes=", 0) != 0) return std::nullopt;
  std::string_view r = std::string_view(s).substr(6);
  auto dash = r.find('-');
  // Suffix ranges ("bytes=-500") and lists of ranges are not supported, so blob() answers them
  // with the whole file and 200.
  if (dash == std::string_view::npos || dash == 0 || r.find(',') != std::string_view::npos) return std::nullopt;
  std::uint64_t first = 0;
  auto a = std::from_chars(r.data(), r.data() + dash, first);
  // The number must fill all the space before the dash: "1x-" stops early and is refused, and a
  // value too large for 64 bits sets `ec`.
  if (a.ec != std::errc() || a.ptr != r.data() + dash) return std::nullopt;
  std::string_view rest = r.substr(dash + 1);
  if (rest.empty()) return std::make_pair(first, std::optional<std::uint64_t>());
  std::uint64_t last = 0;
  auto b = std::from_chars(rest.data(), rest.data() + rest.size(), last);
  // A reversed range such as "bytes=9-3" counts as unparsable, which leads to a 200 and not to a
  // 416.
  if (b.ec != std::errc() || b.ptr != rest.data() + rest.size() || last < first) return std::nullopt;
  return std::make_pair(first, std::optional<std::uint64_t>(last));
}

}  // namespace

Handler blob(std::string data, BlobOptions options) {
  // Copying a std::function copies its captures, so the data sits behind a shared pointer and
  // copies of the handler share one buffer.
  auto file = std::make_shared<const std::string>(std::move(data));
  return [file, options](const Request& r) {
    const std::uint64_t size = file->size();
    Response resp;
    resp.header("Content-Type", options.contentType);
    resp.chunked = !options.contentLength;
    if (options.ranges) resp.header("Accept-Ranges", "bytes");
    if (!options.lastModified.empty()) resp.header("Last-Modified", options.lastModified);
    if (!options.cacheControl.empty()) resp.header("Cache-Control", options.cacheControl);
    auto range = options.ranges ? r.findHeader("Range") : std::nullopt;
    auto parsed = range ? parseRange(*range) : std::nullopt;
    if (!parsed) {
      resp.status = 200;
      resp.body = *file;
      // Only the whole-file answer goes through conditional(); the 206 and 416 answers below get
      // no ETag from it.
      return options.conditional ? conditional(r, std::move(resp)) : resp;
    }
    auto [first, last] = *parsed;
    // With an empty file every parsed range ends here, which also keeps `size - 1` below from
    // wrapping around.
    if (first >= size) {
      resp.status = 416;
      resp.chunked = false;
      resp.header("Content-Range", "bytes */" + std::to_string(size));
      return resp;
    }
    // Clamps the end to the last byte. For a 10-byte file, "bytes=4-" and "bytes=4-99" both give
    // end 9: 6 bytes and "bytes 4-9/10".
    std::uint64_t end = std::min<std::uint64_t>(last.value_or(size - 1), size - 1);
    resp.status = 206;
    resp.header("Content-Range",
                "bytes " + std::to_string(first) + "-" + std::to_string(end) + "/" + std::to_string(size));
    resp.body = file->substr(first, end - first + 1);
    return resp;
  };
}

namespace {

// Weak comparison: "W/" aside, the tags are equal.
bool namesTag(std::string_view list, std::string_view tag) {
  // Drops a leading "W/" from both sides. For the list `W/"a", "b"` and the tag `"b"`, the first
  // element becomes `"a"` and fails, and the second matches.
  auto bare = [](std::string t) { return t.rfind("W/", 0) == 0 ? t.substr(2) : t; };
  const std::string want = bare(std::string(tag));
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    const std::string one = trim(list.substr(at, end - at));
    if (one == "*" || bare(one) == want) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

Response conditional(const Request& r, Response answer) {
  if (answer.status != 200) return answer;
  std::optional<std::string> etag = findIn(answer.headers, "ETag");
  if (!etag) {
    // The tag depends only on the body, so equal bytes get equal tags on every call. The length is
    // passed explicitly so that NUL bytes in the body are hashed too.
    GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, answer.body.data(), gssize(answer.body.size())));
    etag = "\"" + std::string(digest.get()).substr(0, 16) + "\"";
    answer.header("ETag", *etag);
  }
  bool same = false;
  // When If-None-Match is present it decides alone; even if it names another tag,
  // If-Modified-Since is not looked at.
  if (auto asked = r.findHeader("If-None-Match")) {
    same = namesTag(*asked, *etag);
  } else if (auto since = r.findHeader("If-Modified-Since")) {
    auto modified = findIn(answer.headers, "Last-Modified");
    // The dates are compared as strings, so a later If-Modified-Since does not count as a match.
    same = modified && *modified == *since;
  }
  if (!same) return answer;
  // Starts from an empty response so that the body, Content-Type and chunked flag of `answer` do
  // not carry over.
  Response notModified{304, {}, {}};
  for (const char* kept : {"ETag", "Last-Modified", "Cache-Control"})
    if (auto v = findIn(answer.headers, kept)) notModified.header(kept, *v);
  return notModified;
}

// WebSocket values -------------------------------------------------------------------------------

Json WsFrame::json() const { return Json::parse(data); }

// onOpen and onClosed stay empty, which guarded() allows. The frame type is kept, so text returns
// as text and binary as binary.
WsHandler wsEcho() {
  WsHandler h;
  h.onFrame = [](WsConnection& c, const WsFrame& f) {
    if (f.binary) {
      c.sendBinary(f.data);
    } else {
      c.sendText(f.data);
    }
  };
  return h;
}

}  // namespace td::fake
