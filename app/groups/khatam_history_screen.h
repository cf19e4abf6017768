#pragma once
// "Riwayat khatam": the group's closed periods as cards (number, close date, readers, top reader,
// percentage, khatam or tadarus, the user's own share) under the khatam banner; a card with readers
// opens the reader sheet, whose names open the readers' public profiles. Read-only.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/liveness.h"
#include "groups/khatam_history_state.h"
#include "ui/app_context.h"
#include "ui/lazy_list.h"

namespace td {

// One reader in the sheet: the avatar (photo, or the rank on the reader's colour), the name block
// that opens the profile, the share.
class KhatamReaderRow : public Gtk::Box {
public:
  KhatamReaderRow(std::size_t rank, const api::KhatamContributor& reader, bool me, std::function<void()> onOpen);
  Gtk::Label& nameLabel() { return *name_; }
  Gtk::Label& detailLabel() { return *detail_; }
  Gtk::Button& nameButton() { return *open_; }
  // The colour behind the rank (none when a photo is shown).
  std::optional<Color> rankColor() const { return rankColor_; }
  bool marked() const { return me_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  bool me_;
  std::optional<Color> rankColor_;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* detail_ = nullptr;
  Gtk::Button* open_ = nullptr;
};

// The sheet of a period's readers, ranked by words.
class KhatamReaderSheet : public Gtk::Box {
public:
  KhatamReaderSheet(const api::KhatamCycle& cycle, const std::vector<api::KhatamContributor>& ranked,
                    std::optional<std::int64_t> myId, std::function<void(std::int64_t)> onOpen);
  Gtk::Label& titleLabel() { return *title_; }
  // The reader rows built now (those near the view), in rank order.
  std::vector<KhatamReaderRow*> rows() const;

private:
  Gtk::Label* title_ = nullptr;
  ui::LazyList* list_ = nullptr;
};

// One period's card. The keyboard stops on each: on its button when it opens the period's readers,
// else on the card itself, which then opens nothing.
class KhatamCycleCard : public Gtk::Box {
public:
  KhatamCycleCard(const api::KhatamCycle& cycle, std::optional<std::string> myShare, std::function<void()> onOpen);
  bool tappable() const { return button_ != nullptr; }
  Gtk::Button* button() { return button_; }
  Gtk::Label& lineLabel() { return *line_; }
  Gtk::Label* topLabel() { return top_; }
  Gtk::Label& percentLabel() { return *percent_; }
  Gtk::Label& statusLabel() { return *status_; }
  Gtk::Label* shareLabel() { return share_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

private:
  Gtk::Button* button_ = nullptr;
  Gtk::Label* line_ = nullptr;
  Gtk::Label* top_ = nullptr;
  Gtk::Label* percent_ = nullptr;
  Gtk::Label* status_ = nullptr;
  Gtk::Label* share_ = nullptr;
};

class KhatamHistoryScreen : public Gtk::Box, private KhatamHistoryHost {
public:
  KhatamHistoryScreen(const AppContext& context, std::int64_t groupId, std::int64_t khatamCount);
  ~KhatamHistoryScreen() override;
  KhatamHistoryScreenState& state() { return *state_; }
  std::int64_t groupId() const { return state_->groupId(); }
  std::int64_t khatamCount() const { return state_->khatamCount(); }

  bool spinnerShown() const;
  // The empty view's text while it shows, else nullptr.
  Gtk::Label* emptyLabel();
  Gtk::Label* bannerLabel();
  // The period cards built now (those near the view), in order.
  std::vector<KhatamCycleCard*> cards() const;

private:
  // KhatamHistoryHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> showCycleSheet(api::KhatamCycle cycle, std::vector<api::KhatamContributor> ranked) override;
  Task<void> openProfile(std::int64_t userId) override;
  Gtk::Widget* makeBanner();

  AppContext context_;
  std::unique_ptr<KhatamHistoryScreenState> state_;
  Gtk::Stack* views_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::Box* column_ = nullptr;
  ui::LazyList* list_ = nullptr;
  LiveToken live_;
};

}  // namespace td
