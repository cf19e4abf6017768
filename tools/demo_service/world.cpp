#include "world.h"

#include <algorithm>
#include <tuple>

namespace demo {

namespace {

struct Part {
  std::string name;
  int order;
  InstallPart install;
};

// A function-local list: parts register from static initialisers in any order of files.
std::vector<Part>& parts() {
  static std::vector<Part> list;
  return list;
}

}  // namespace

bool addPart(const char* name, int order, InstallPart install) {
  parts().push_back({name, order, install});
  return true;
}

void installAll(World& world) {
  auto list = parts();
  std::sort(list.begin(), list.end(),
            [](const Part& a, const Part& b) { return std::tie(a.order, a.name) < std::tie(b.order, b.name); });
  for (const auto& p : list) p.install(world);
}

}  // namespace demo
