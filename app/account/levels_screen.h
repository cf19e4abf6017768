#pragma once
// "Level Cahaya": the user's place on the reading ladder (words read) and, when the service keeps
// one, the Tartil ladder (words read correctly by the tajwid rules). Each opening reads anew.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <optional>
#include <string>
#include <vector>

#include "account/achievements_page.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"

namespace td {

// The header card's content.
struct LevelsHeader {
  std::string title;               // "Level <level> · <levelName>"
  std::string words;               // the words line
  std::optional<double> progress;  // 0..1, only while a next threshold is known
};
LevelsHeader levelsHeader(const api::Achievements& a);
// "Belum dimulai" before the first word, else "<tartilLevelName> · <tartilWords> kata".
std::string tartilStatus(const api::Achievements& a);

class LevelsScreen : public AchievementsPage {
public:
  static constexpr const char* kDefaultNote = "Level = ukuran usaha tilawah, bukan penilaian ketakwaan.";
  static constexpr const char* kTartilExplanation =
      "Diukur dari kata yang dibaca TEPAT sesuai kaidah tajwid, lewat Mode Tartil. Terpisah dari Cahaya: yang satu "
      "mengukur banyaknya bacaan, yang satu ketepatannya.";

  explicit LevelsScreen(Auth auth);
  // The content's parts (null while no content is shown).
  Gtk::Label* headerTitle() { return headerTitle_; }
  Gtk::Label* wordsLabel() { return words_; }
  Gtk::Widget* progressBar() { return bar_; }
  Gtk::Label* tartilStatusLabel() { return tartilStatus_; }
  // Every level row, reading ladder first; `current` rows are highlighted.
  struct RowView {
    std::int64_t level = 0;
    bool current = false;
    bool obtained = false;
    Gtk::Label* title = nullptr;
  };
  const std::vector<RowView>& rowViews() const { return rows_; }
  // The labels under the ladders, in order.
  const std::vector<Gtk::Label*>& notes() const { return notes_; }

private:
  void showContent(const api::Achievements& a) override;
  Gtk::Widget* levelGroup(const std::vector<api::LevelInfo>& levels, std::int64_t current);

  Gtk::Label *headerTitle_ = nullptr, *words_ = nullptr, *tartilStatus_ = nullptr;
  Gtk::Widget* bar_ = nullptr;
  std::vector<RowView> rows_;
  std::vector<Gtk::Label*> notes_;
};

}  // namespace td
