#pragma once
// The khatam celebration: the prayer for completing the Quran, a share of the good news and the start
// of the next cycle. It holds no state; it only closes.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/share_facility.h"

namespace td {

// "Alhamdulillah, aku khatam Al-Qur'an ke-3 dalam 41 hari lewat Ngaji Sendiri di Tadarima. <base URL>".
std::string khatamShareText(std::int64_t cycleNumber, std::optional<std::int64_t> hari, const std::string& baseUrl);
// "Khatam ke-3 dalam 41 hari" or "Khatam ke-3".
std::string khatamHeadline(std::int64_t cycleNumber, std::optional<std::int64_t> hari);

class KhatamanScreen : public Gtk::Box {
public:
  // `share`: where the good news goes (the context's share facility).
  KhatamanScreen(std::shared_ptr<ui::ShareFacility> share, std::int64_t cycleNumber, std::optional<std::int64_t> hari);

  std::int64_t cycleNumber() const { return cycleNumber_; }
  Gtk::Label& headlineLabel() { return *headline_; }
  Gtk::Label& prayerLabel() { return *prayer_; }
  Gtk::Label& transliterationLabel() { return *transliteration_; }
  Gtk::Button& shareButton() { return *share_; }
  Gtk::Button& nextButton() { return *next_; }

private:
  std::shared_ptr<ui::ShareFacility> facility_;
  std::int64_t cycleNumber_;
  std::optional<std::int64_t> hari_;
  Gtk::Label* headline_ = nullptr;
  Gtk::Label* prayer_ = nullptr;
  Gtk::Label* transliteration_ = nullptr;
  Gtk::Button* share_ = nullptr;
  Gtk::Button* next_ = nullptr;
};

}  // namespace td
