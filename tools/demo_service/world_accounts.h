#pragma once
// The demo world's accounts, kept by world_account.cpp; other parts (the profile's) read and change
// them where their routes act on an account.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace demo {

struct DemoAccount {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email, phone;
  std::string password;  // "" when none is set
  bool claimPending = false;
  std::optional<std::string> photoUrl;
  bool allowDm = true;  // others may write to it (POST /me/allow-dm)
};

std::map<std::int64_t, DemoAccount>& demoAccounts();

}  // namespace demo
