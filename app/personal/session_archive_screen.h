#pragma once
// The archive of past reading sessions ("Arsip Sesi"): one tile per session that opens its share card
// again, and for a tartil session a chip that opens its reading report. It loads once, when it opens.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "core/liveness.h"
#include "personal/session_archive_state.h"
#include "ui/app_context.h"
#include "ui/lazy_list.h"

namespace td {

// One session's tile; its whole surface opens the share card (the tartil chip is its own button).
class SessionTile : public Gtk::EventBox {
public:
  SessionTile(const api::SessionRecap& session, std::function<void()> onShare, std::function<void()> onRapor);
  Gtk::Label& dateLabel() { return *date_; }
  Gtk::Label& pagesLabel() { return *pages_; }
  // The chips' texts, in order.
  const std::vector<Gtk::Label*>& chipLabels() const { return chipLabels_; }
  // The tartil chip, or nullptr for a session in ordinary mode.
  Gtk::Button* raporChip() { return rapor_; }
  // The chip of an ordinary session (drawn only), or nullptr.
  Gtk::Widget* plainModeChip() { return plainMode_; }

protected:
  bool on_button_release_event(GdkEventButton* event) override;

private:
  std::function<void()> onShare_;
  Gtk::Label* date_ = nullptr;
  Gtk::Label* pages_ = nullptr;
  std::vector<Gtk::Label*> chipLabels_;
  Gtk::Button* rapor_ = nullptr;
  Gtk::Widget* plainMode_ = nullptr;
};

class SessionArchiveScreen : public Gtk::Box, private SessionArchiveHost {
public:
  explicit SessionArchiveScreen(const AppContext& context);
  ~SessionArchiveScreen() override;

  SessionArchiveScreenState& state() { return state_; }
  bool spinnerShown() const { return spinner_; }
  Gtk::Label* emptyTitle() const { return emptyTitle_; }
  // The tiles built now: those near the view (the list builds no others), in order.
  std::vector<SessionTile*> tiles() const;
  ui::LazyList* list() const { return list_; }

private:
  // SessionArchiveHost
  bool shown() const override { return live_.alive(); }
  void rebuild() override { build(); }
  void showMessage(std::string text) override;

  void build();
  void openShare(const api::SessionRecap& session);
  void openRapor(const api::SessionRecap& session);

  AppContext context_;
  SessionArchiveScreenState state_;
  Gtk::Box* body_ = nullptr;
  bool spinner_ = false;
  Gtk::Label* emptyTitle_ = nullptr;
  ui::LazyList* list_ = nullptr;
  LiveToken live_;
};

}  // namespace td
