#pragma once
// The demo world: each world_*.cpp registers a part with DEMO_WORLD_PART, and main() installs every
// part once the service listens. Parts install by ascending order, then by name; a later part's
// routes win over an earlier one's, so a part can refine the defaults.
//
//   DEMO_WORLD_PART(groups, 100) {
//     auto& store = world.own<td::fake::routes::GroupStore>(world.fake, 11, "Halaqah Subuh");
//     ...
//   }
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "fake_service/fake_service.h"

namespace demo {

// A text that no other run of the service gives (its start, to the microsecond), for the addresses
// of what users upload: the application keeps pictures by address, so an address that a restarted
// service handed out again (to the group that gets the same id) would show the last run's picture.
std::string newRunStamp();
// Where a run starts numbering what users send (direct messages): its start in microseconds since
// the epoch, so a restarted service numbers past every id the last run gave (it gave fewer than one
// a microsecond). A client left open across the restart takes a message by its id: one it already
// shows would be dropped. Exact in every JSON reader (below 2^53 until the year 2255).
std::int64_t newRunIdBase();

struct World {
  explicit World(td::fake::FakeService& service) : fake(service), run(newRunStamp()), idBase(newRunIdBase()) {}
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  td::fake::FakeService& fake;
  const std::string run;      // this run's stamp (newRunStamp)
  const std::int64_t idBase;  // this run's first message id (newRunIdBase)
  // State that more than one part reads or changes (e.g. "app_config"); a part keeps state that is
  // its own in its own file.
  td::fake::Json data = td::fake::Json::object();

  // Keeps an object (a store, a timer owner) alive as long as the service runs.
  template <typename T, typename... Args>
  T& own(Args&&... args) {
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *p;
    kept_.push_back(std::move(p));
    return ref;
  }

  // One object of a type that several parts share (e.g. the inbox that the direct messages add
  // to), made on first use; it lives as long as the world.
  template <typename T>
  std::shared_ptr<T> shared() {
    auto& slot = shared_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return std::static_pointer_cast<T>(slot);
  }

private:
  std::vector<std::shared_ptr<void>> kept_;
  std::map<std::type_index, std::shared_ptr<void>> shared_;
};

using InstallPart = void (*)(World&);

// The sessions the world's accounts hold, by token. world_login.cpp's demo account
// ("demo-token-7", user 7) holds one from the start; accounts made while the service runs add theirs.
// Every part that answers only a signed-in user asks here.
std::optional<std::int64_t> sessionUser(const td::fake::Request& r);
void addSession(const std::string& token, std::int64_t userId);
// The user a login token belongs to (the direct-message socket sends it as its first frame).
std::optional<std::int64_t> userOfToken(const std::string& token);

// What the parts read from requests: a path parameter as an id (-1 when it is not a number), a query
// parameter as an int (`fallback` when absent or not a number), and text in ASCII lower case.
std::int64_t idOf(const td::fake::Request& r, const char* name);
int queryInt(const td::fake::Request& r, const char* name, int fallback);
std::string lower(std::string text);
// A request's body when it is a JSON object (else an empty object), and a text field of one ("" when
// absent or not a text).
td::fake::Json body(const td::fake::Request& r);
std::string text(const td::fake::Json& b, const char* key);
// The answers every part gives alike.
td::fake::Response signedOut();
td::fake::Response ok();

bool addPart(const char* name, int order, InstallPart install);
void installAll(World& world);

}  // namespace demo

#define DEMO_WORLD_PART(name, order)                                                                     \
  static void demoInstall_##name(demo::World& world);                                                    \
  [[maybe_unused]] static const bool demoPart_##name = demo::addPart(#name, order, &demoInstall_##name); \
  static void demoInstall_##name([[maybe_unused]] demo::World& world)
