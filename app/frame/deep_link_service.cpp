/*
 * Turns link addresses into group pages. An address is parsed into a kind and an id, then opened
 * at once or, while sign-in or the shell is missing, kept as text and parsed again when the shell
 * reports ready. Opening resolves a task to its group first and pushes through the installed
 * navigator. Everything shares one process-wide state, so the link source has to be set before
 * init, and a generation counter silences the listeners of a replaced source.
 */
#include "frame/deep_link_service.h"

#include <glib.h>

#include <charconv>
#include <vector>

#include "api/groups.h"
#include "core/gobj.h"
#include "core/log.h"
#include "ui/navigator.h"

namespace td {
namespace {

struct LinkState {
  LinkState() : navigator(rootLinkNavigator(nullptr)), lookup(api::fetchTaskGroupId) {}
  embed::GtkIntegration* source = nullptr;
  std::optional<Auth> auth;
  bool subscribed = false;
  bool shellReady = false;
  std::optional<std::string> pending;
  LinkNavigator navigator;
  DeepLinkService::TaskGroupLookup lookup;
  // Listeners of an earlier source (before a reset) check this and do nothing.
  std::uint64_t generation = 0;
};

LinkState& state() {
  static LinkState s;
  return s;
}

// The whole text must be the number: "+12" gives 12, while "", "12a" and a value beyond 64 bits
// give none.
std::optional<std::int64_t> parseId(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool signedIn(const LinkState& st) {
  try {
    return st.auth && st.auth->isLoggedIn();
  } catch (...) {
    return false;  // an unreadable token counts as none
  }
}

bool mayOpenNow(const LinkState& st) { return st.auth && signedIn(st) && st.shellReady; }

}  // namespace

LinkNavigator rootLinkNavigator(GroupPageBuilder builder) {
  LinkNavigator n;
  n.present = [] { return ui::navigatorKey.currentState() != nullptr; };
  if (builder) {
    n.pushGroupPage = [builder](const Auth& auth, std::int64_t groupId) {
      auto* nav = ui::navigatorKey.currentState();
      if (!nav) return;
      // Pushed above whatever is shown; nothing waits for the page to close.
      spawn(nav->push(ui::InstantRoute<>([builder, auth, groupId](ui::Navigator&) { return builder(auth, groupId); })),
            "[deeplink]");
    };
  }
  return n;
}

std::optional<ParsedLink> DeepLinkService::parse(std::string_view address) {
  std::string text(address);
  char* path = nullptr;
  // The path stays percent-encoded here so that an encoded slash can't split a segment; each
  // segment is decoded after the split.
  if (!g_uri_split(text.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr, nullptr, nullptr, nullptr, &path, nullptr, nullptr,
                   nullptr))
    return std::nullopt;
  GCharPtr owned(path);

  std::vector<std::string> segments;
  std::string_view rest = path ? path : "";
  // For "/g/12/x" the empty piece before the first slash is skipped, "g" and "12" fill the two
  // places, and "x" is never looked at.
  while (segments.size() < 2 && !rest.empty()) {
    auto slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg.empty()) continue;
    std::string raw(seg);
    GCharPtr decoded(g_uri_unescape_string(raw.c_str(), nullptr));
    if (!decoded) return std::nullopt;
    segments.emplace_back(decoded.get());
  }
  if (segments.size() < 2) return std::nullopt;
  if (segments[0] != "g" && segments[0] != "t") return std::nullopt;
  auto id = parseId(segments[1]);
  if (!id) return std::nullopt;
  return ParsedLink{*id, segments[0][0]};
}

Task<void> DeepLinkService::init(Auth auth) {
  auto& st = state();
  // Kept even when there is no source, since openInternal needs it.
  st.auth = std::move(auth);
  if (!st.source) co_return;  // no incoming-link source on this run
  if (!st.subscribed) {
    st.subscribed = true;
    // Copied into the listener, which can then tell after a source change or a reset that it is
    // outdated.
    auto generation = st.generation;
    try {
      st.source->onLink([generation](const std::string& address) {
        if (state().generation != generation) return;
        try {
          handle(address);
        } catch (...) {
        }
      });
    } catch (...) {
    }
  }
  try {
    if (auto first = st.source->initialLink()) handle(*first);
  } catch (...) {
  }
}

void DeepLinkService::handle(const std::string& address) {
  auto link = parse(address);
  if (!link) return;
  auto& st = state();
  if (mayOpenNow(st)) {
    spawn(open(*st.auth, *link), "[deeplink]");
    return;
  }
  // An address that doesn't parse has already returned above, so it can't push out a waiting link.
  st.pending = address;
}

void DeepLinkService::onShellReady() {
  auto& st = state();
  st.shellReady = true;
  if (!st.pending || !mayOpenNow(st)) return;
  // The slot is emptied before opening, so the next time the shell gets ready the same link isn't
  // opened again.
  std::string address = std::move(*st.pending);
  st.pending.reset();
  if (auto link = parse(address)) spawn(open(*st.auth, *link), "[deeplink]");
}

void DeepLinkService::onShellDisposed() { state().shellReady = false; }

Task<bool> DeepLinkService::openInternal(std::string address) {
  auto& st = state();
  if (!st.auth) co_return false;
  auto link = parse(address);
  if (!link) co_return false;
  try {
    co_await open(*st.auth, *link);
  } catch (const std::exception& e) {
    logLine("[deeplink]", std::string("tautan tugas tidak bisa dibuka: ") + e.what());
  }
  co_return true;
}

Task<void> DeepLinkService::open(Auth auth, ParsedLink link) {
  auto navigator = state().navigator;
  // Tested before the lookup too, so that no request is made when there is nowhere to push.
  if (!navigator.present || !navigator.present()) co_return;
  std::optional<std::int64_t> groupId;
  if (link.kind == 'g') {
    groupId = link.id;
  } else {
    // The copy keeps the callable alive through the await, even if setTaskGroupLookup replaces it
    // meanwhile.
    auto lookup = state().lookup;
    if (!lookup) co_return;
    groupId = co_await lookup(auth, link.id);
  }
  if (!groupId) co_return;
  // Looked up again: the navigator may have gone while the lookup ran.
  auto now = state().navigator;
  if (!now.present || !now.present() || !now.pushGroupPage) co_return;
  now.pushGroupPage(auth, *groupId);
}

void DeepLinkService::setLinkSource(embed::GtkIntegration* source) {
  auto& st = state();
  // Setting the same source again changes nothing. A different one is subscribed to at the next
  // init, and the new generation mutes the old listener.
  if (st.source != source) {
    st.source = source;
    st.subscribed = false;
    ++st.generation;
  }
}

void DeepLinkService::setNavigator(LinkNavigator navigator) { state().navigator = std::move(navigator); }
void DeepLinkService::setTaskGroupLookup(TaskGroupLookup lookup) { state().lookup = std::move(lookup); }

bool DeepLinkService::shellReady() { return state().shellReady; }
std::optional<std::string> DeepLinkService::pending() { return state().pending; }

void DeepLinkService::resetForTests() {
  auto& st = state();
  // The counter goes on instead of restarting at 0; otherwise a listener registered under
  // generation 0 would match the fresh state and deliver again.
  auto generation = st.generation + 1;
  st = LinkState{};
  st.generation = generation;
}

}  // namespace td
