#pragma once
// The "Tentang" page: icon, name, version, description, links to the service's site, privacy
// policy and release notes, and the attribution sheet of the recognition models. The logic is in
// about_state.h.
#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "frame/about_state.h"

namespace Gtk {
class Label;
}

namespace td {

class AboutScreen : public Gtk::Box, private AboutHost {
public:
  // `opener`: the desktop's URL opener (the context's).
  explicit AboutScreen(UrlOpener opener);
  ~AboutScreen() override;

  AboutScreenState& state() { return state_; }

  Gtk::Label& versionLabel() { return *version_; }
  // The rows' widgets, in order (TdRow).
  const std::vector<Gtk::Widget*>& rowWidgets() const { return rows_; }

private:
  bool shown() const override { return true; }  // the state goes with the page
  void rebuild() override;
  void showMessage(std::string text) override;
  // On the navigator that holds the page (or the root one).
  Task<void> showAttribution() override;

  AboutScreenState state_;
  Gtk::Label* version_ = nullptr;
  std::vector<Gtk::Widget*> rows_;
};

}  // namespace td
