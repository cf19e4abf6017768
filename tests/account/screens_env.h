#pragma once
// The fixture of the account screens after sign-in: a signed-in user 7 "Ani", the fake service
// answering every endpoint with sample data, and a navigator in a 1280 × 720 offscreen window with a
// base page under the screens a test pushes.
#include <gdkmm/pixbuf.h>

#include <functional>
#include <string>
#include <vector>

#include "account_env.h"

namespace td::test {

// A plain picture, and its PNG encoding (for photos the fake serves).
Glib::RefPtr<Gdk::Pixbuf> pngPicture(int width = 64, int height = 64);
std::string pngBytes();

class ScreenTest : public ScreensOn<SignedInTest> {
protected:
  ScreenTest() { hostOptions.offscreen = true; }

  std::vector<std::string> logouts;
  std::function<void()> onLogout = [this] { logouts.push_back("logout"); };
};

}  // namespace td::test
