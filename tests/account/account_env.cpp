/*
 * Filters the fake service's request log, in order, to "METHOD path" strings under two path
 * prefixes.
 */
#include "account_env.h"

namespace td::test {

std::vector<std::string> AccountTest::accountCalls() const {
  std::vector<std::string> out;
  for (const auto& r : fake.requests())
    if (r.path.rfind("/auth", 0) == 0 || r.path.rfind("/me", 0) == 0) out.push_back(r.method + " " + r.path);
  return out;
}

}  // namespace td::test
