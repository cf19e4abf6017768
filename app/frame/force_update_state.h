#pragma once
// The forced update's logic, without widgets: the message and the store link. It never changes what
// the page shows nor asks anything of it, so it has no host.
#include <string>

#include "api/app_config.h"
#include "ui/app_context.h"

namespace td {

class ForceUpdateScreenState {
public:
  static constexpr const char* kTitle = "Perbarui Tadarima";
  static constexpr const char* kDefaultMessage = "Versi baru tersedia. Mohon perbarui aplikasi untuk melanjutkan.";
  static constexpr const char* kButton = "Perbarui sekarang";

  // `open`: the desktop's URL opener (the store page goes there).
  ForceUpdateScreenState(AppConfig config, UrlOpener open) : config_(std::move(config)), open_(std::move(open)) {}
  // The configuration's message, or the default text when it is empty.
  std::string message() const { return config_.message.empty() ? kDefaultMessage : config_.message; }
  // Opens the store page; the screen stays where it is.
  void update() const;
  // The page never gives way to the back action.
  static bool canClose() { return false; }

private:
  AppConfig config_;
  UrlOpener open_;
};

}  // namespace td
