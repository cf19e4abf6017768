/*
 * Carries direct messages over REST, together with their pictures, blocks, reports and the user's
 * permission to be written to. A picture is uploaded on its own, and the address and size that
 * come back have the same form as a message's attachment fields. Calls that change something turn
 * a refusal into an exception, with the service's own text in most of them; the read mark ignores
 * the status. The two yes/no queries don't fail on a bad status but fall back to a default.
 */
#include "api/dm.h"

#include <cctype>

#include "api/request.h"
#include "core/charset.h"

namespace td::api {

using namespace json;

namespace {

std::string asciiLower(std::string_view s) {
  std::string r(s);
  // std::tolower is undefined for negative values other than EOF, so bytes above 127 are made
  // unsigned first.
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A refused change must not look done: the text "detail", else "Gagal (<status>)".
Exception refused(const HttpResponse& r) {
  return Exception(errMsg(r.text()).value_or("Gagal (" + num(r.status) + ")"));
}

}  // namespace

std::string mt(std::string_view mediaType) {
  // Exactly one slash is accepted: "IMAGE/PNG" gives "image/png", while "png" and "a/b/c" give
  // "image/jpeg".
  auto slash = mediaType.find('/');
  if (slash == std::string_view::npos || mediaType.find('/', slash + 1) != std::string_view::npos) return "image/jpeg";
  return asciiLower(mediaType.substr(0, slash)) + "/" + asciiLower(mediaType.substr(slash + 1));
}

Task<std::vector<DmConversation>> fetchConversations(Auth auth) {
  auto r = co_await authGet(auth, "/dm/conversations");
  if (r.status == 401) throw Exception("Sesi berakhir (401)");
  if (r.status != 200) throw statusFailure("GET", "/dm/conversations", r.status);
  co_return reqObjects<DmConversation>(answerObject(r), "conversations");
}

Task<std::vector<DmMessage>> fetchDmMessages(Auth auth, std::int64_t peerId) {
  std::string path = "/dm/" + num(peerId) + "/messages";
  auto r = co_await authGet(auth, path);
  if (r.status == 401) throw Exception("Sesi berakhir (401)");
  if (r.status != 200) throw statusFailure("GET", path, r.status);
  co_return reqObjects<DmMessage>(answerObject(r), "messages");
}

Json dmSendBody(const std::string& body, const DmAttachment& a) {
  Json b = Json::object();
  b["body"] = body;
  // Absent fields leave their key out, so a text-only message carries just `body`.
  if (a.imageUrl) b["image_url"] = *a.imageUrl;
  if (a.thumbUrl) b["thumb_url"] = *a.thumbUrl;
  if (a.imageW) b["image_w"] = *a.imageW;
  if (a.imageH) b["image_h"] = *a.imageH;
  return b;
}

Task<DmMessage> sendDmRest(Auth auth, std::int64_t peerId, std::string body, DmAttachment attachment) {
  auto r = co_await authSendJson(auth, "POST", "/dm/" + num(peerId) + "/messages", dmSendBody(body, attachment));
  if (r.status == 401) throw Exception("Sesi berakhir (401)");
  if (r.status != 200) throw Exception(errMsg(r.text()).value_or("Gagal mengirim (" + num(r.status) + ")"));
  co_return DmMessage::fromJson(answerObject(r));
}

Task<DmImage> uploadDmImage(Auth auth, std::string bytes, std::string fileName, std::string mediaType) {
  std::vector<MultipartPart> parts{{"file", std::move(bytes), std::move(fileName), mt(mediaType)}};
  HttpRequest request;
  request.method = "POST";
  request.url = serviceUrl("/dm/attachment");
  request.headers = auth.authHeader();
  request.multipart = std::move(parts);
  // Once: a picture is never sent twice. A stalled upload fails instead of holding the composer.
  HttpResponse r = co_await sendOnce(std::move(request));
  // Decoded as UTF-8 whatever type the answer declares, and before the status test because the
  // error text needs it too.
  std::string text = decodeBody(r.body, "application/json; charset=utf-8");
  if (r.status != 200) throw Exception(errMsg(text).value_or("Upload gagal (" + num(r.status) + ")"));
  Json a = json::parse(text);
  // Called for its check alone; the value it returns isn't used.
  asObject(a);
  DmImage img;
  img.url = req<Text>(a, "url");
  img.thumbUrl = opt<Text>(a, "thumb_url");
  img.w = opt<NumInt>(a, "w");
  img.h = opt<NumInt>(a, "h");
  co_return img;
}

// The answer's status is ignored; only an exception from the request reaches the caller.
Task<void> markDmRead(Auth auth, std::int64_t peerId) {
  (void)co_await authPostEmpty(auth, "/dm/" + num(peerId) + "/read");
}

Task<bool> dmBlockStatus(Auth auth, std::int64_t peerId) {
  auto r = co_await authGet(auth, "/dm/block/" + num(peerId));
  if (r.status != 200) co_return false;
  Json a = answerObject(r);
  const Json* v = find(a, "blocked");
  // Only a JSON true means blocked; the type is tested first because get<bool>() throws on other
  // kinds.
  co_return v && v->is_boolean() && v->get<bool>();
}

Task<void> dmBlock(Auth auth, std::int64_t peerId, bool block) {
  std::string path = "/dm/block/" + num(peerId);
  HttpResponse r;
  // Both directions use the same path: POST sets the block, DELETE lifts it.
  if (block)
    r = co_await authPostEmpty(auth, path);
  else
    r = co_await authDelete(auth, path);
  if (r.status != 200) throw Exception("block \u2192 " + num(r.status));
}

Task<void> dmReport(Auth auth, std::int64_t userId) {
  Json body = Json::object();
  body["target_type"] = "user";
  body["target_id"] = userId;
  auto r = co_await authSendJson(auth, "POST", "/social/report", body);
  if (r.status != 200) throw refused(r);
}

Task<bool> fetchAllowDm(Auth auth) {
  auto r = co_await authGet(auth, "/me");
  // The default is the opposite of dmBlockStatus: a status other than 200, a missing key or a
  // non-boolean all mean allowed, and only a JSON false says no.
  if (r.status != 200) co_return true;
  Json a = answerObject(r);
  const Json* v = find(a, "allow_dm");
  co_return !(v && v->is_boolean() && !v->get<bool>());
}

Task<void> setAllowDm(Auth auth, bool allow) {
  Json body = Json::object();
  body["allow"] = allow;
  auto r = co_await authSendJson(auth, "POST", "/me/allow-dm", body);
  if (r.status != 200) throw refused(r);
}

}  // namespace td::api
