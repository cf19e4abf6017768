#pragma once
// Plumbing shared by the service operations: URLs, bodies, answers and the failure families.
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/auth.h"
#include "core/json.h"
#include "net/net.h"

namespace td::api {

using Json = json::Json;

// The JSON text of a request body. Non-finite reals become 0 on the way (the service cannot read
// NaN or infinity, and nlohmann would write null); bad UTF-8 in texts is replaced, not thrown.
std::string bodyText(const Json& body);

// The answer body as a JSON object (a copy), else json::ParseError.
Json answerObject(const HttpResponse& answer);

// "GET /me/stats → 503": the plain failure of the reads that name their request.
Exception statusFailure(std::string_view method, std::string_view path, int status);

// Percent-encodes `text` as a URL query component: UTF-8 bytes, space as "+", everything but
// A-Z a-z 0-9 - . _ ~ as %XX.
std::string encodeQueryComponent(std::string_view text);

// "type/subtype" with optional "; name=value" parameters, type and subtype lower-cased; a text that
// is not a media type raises FormatException (before anything is sent).
std::string parseMediaType(std::string_view text);

// The "detail" of an answer text when it is a JSON text value; "" (none) otherwise.
std::optional<std::string> errMsg(std::string_view answerText);

// Requests through net() with the session headers (plus Content-Type when there is a body).
Task<HttpResponse> authGet(const Auth& auth, std::string path, std::size_t maxBodyBytes = kDefaultBodyLimit);
Task<HttpResponse> authDelete(const Auth& auth, std::string path);
Task<HttpResponse> authPostEmpty(const Auth& auth, std::string path);
Task<HttpResponse> authSendJson(const Auth& auth, std::string method, std::string path, const Json& body);

std::string num(std::int64_t v);

// A request sent once on a client of its own (never repeated behind the user's back), failing with a
// TimeoutException after `kOneOffStall` without progress: no answer within it of the last body part
// written, or a gap as long between parts of the answer. The client is closed when the answer has
// been read.
inline constexpr Millis kOneOffStall{60000};
Task<HttpResponse> sendOnce(HttpRequest request);

}  // namespace td::api
