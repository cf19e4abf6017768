#pragma once
// The root's own two views while the start-up checks run or after they failed.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <string>

namespace td {

// A plain page with a centred progress indicator.
class StartupProgressView : public Gtk::Box {
public:
  StartupProgressView();

private:
  Gtk::Spinner spinner_;
};

// "Tadarima gagal disiapkan:" with the error's text form, "Coba lagi" and "Keluar" (without
// `onLogout`, as before a session store is open, no "Keluar").
class StartupErrorView : public Gtk::Box {
public:
  static constexpr const char* kLead = "Tadarima gagal disiapkan:\n";
  StartupErrorView(const std::string& errorText, std::function<void()> onRetry, std::function<void()> onLogout);
  Gtk::Label& messageLabel() { return *message_; }
  Gtk::Button& retryButton() { return *retry_; }
  Gtk::Button& logoutButton() { return *logout_; }

private:
  std::function<void()> onRetry_, onLogout_;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  Gtk::Button* logout_ = nullptr;
};

// A page over the first screen that tells what the start had to do (a corrupt preference file set
// aside); "Lanjut" closes it.
class StartupNoticeView : public Gtk::Box {
public:
  static constexpr const char* kCorruptPrefs = "Berkas pengaturan rusak dan disisihkan: ";
  static constexpr const char* kSignInAgain = "Silakan masuk lagi.";
  explicit StartupNoticeView(const std::string& text);
  Gtk::Label& messageLabel() { return *message_; }
  Gtk::Button& continueButton() { return *continue_; }

private:
  Gtk::Label* message_ = nullptr;
  Gtk::Button* continue_ = nullptr;
};

}  // namespace td
