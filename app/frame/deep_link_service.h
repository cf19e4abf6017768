#pragma once
// Incoming links to a group (/g/<id>) or a task (/t/<id>) open the group's page on the root
// navigator. A link waits in one pending slot until the user is signed in and the main shell has
// drawn its first frame; a newer waiting link replaces an older one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth.h"
#include "core/task.h"
#include "embed/host.h"

namespace Gtk {
class Widget;
}

namespace td {

struct ParsedLink {
  std::int64_t id = 0;
  char kind = 'g';  // 'g': a group, 't': a task
  bool operator==(const ParsedLink&) const = default;
};

// Where links land: whether a root navigator is present, and how a group page is pushed onto it
// (GroupDetailScreen with the session and the group id, on an InstantRoute).
struct LinkNavigator {
  std::function<bool()> present;
  std::function<void(const Auth& auth, std::int64_t groupId)> pushGroupPage;
};

// A group page for the root navigator (GroupDetailScreen with the session and the group id).
using GroupPageBuilder = std::function<std::unique_ptr<Gtk::Widget>(const Auth& auth, std::int64_t groupId)>;
// Links land on the root navigator (navigatorKey): present while it exists; the page is pushed on an
// InstantRoute above whatever is shown. Without a builder nothing is pushed. The default navigator.
LinkNavigator rootLinkNavigator(GroupPageBuilder builder);

class DeepLinkService {
public:
  // Only the path counts; empty segments are skipped; the first two decide ("g" or "t", then an
  // integer id), later ones are ignored. Anything else: none.
  static std::optional<ParsedLink> parse(std::string_view address);

  // Remembers `auth`, listens to later links once per process, then handles the starting link.
  static Task<void> init(Auth auth);
  // Opens now when signed in and the shell is ready; else keeps it as the pending link.
  static void handle(const std::string& address);
  // The main shell drew its first frame: open the pending link, if it may open now.
  static void onShellReady();
  // The main shell went away: links wait again.
  static void onShellDisposed();
  // From inside the application (the notification inbox), without the sign-in and shell tests.
  // False before init or for an address that does not parse; true for every recognised link,
  // whether or not a page opened. Awaits only a task's lookup, whose failure opens nothing.
  static Task<bool> openInternal(std::string address);
  // Kind "g" pushes the group; kind "t" first asks the service for the task's group. Lookup
  // transport errors reach the caller.
  static Task<void> open(Auth auth, ParsedLink link);

  // The platform's incoming-link source (the embedding's GtkIntegration plug-in), set by main from
  // the plug-in registry before init. Not owned.
  static void setLinkSource(embed::GtkIntegration* source);
  // Where pages open; rootLinkNavigator(nullptr) until main sets it.
  static void setNavigator(LinkNavigator navigator);
  // The task → group lookup; by default api::fetchTaskGroupId.
  using TaskGroupLookup = std::function<Task<std::optional<std::int64_t>>(const Auth&, std::int64_t taskId)>;
  static void setTaskGroupLookup(TaskGroupLookup lookup);

  static bool shellReady();
  static std::optional<std::string> pending();
  // Tests: forget everything (auth, pending, shell state, subscription, hooks).
  static void resetForTests();
};

}  // namespace td
