/*
 * Builds two independent widgets. The blocking page stacks a badge, title, message and button in
 * one centred column and takes its texts and click action from the state object, so the layout
 * holds no update logic. The banner adds no children; its constructor reads the dismissal value
 * and then starts a configuration fetch that it doesn't wait for.
 */
#include "frame/force_update_screen.h"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/readable_width.h"
#include "ui/theme.h"

namespace td {
namespace {

// The round mint badge holding the sync icon.
class SyncBadge : public Gtk::DrawingArea {
public:
  SyncBadge() {
    // Without a window of its own the widget paints on its parent's, so the page shows around the
    // circle.
    set_has_window(false);
    set_size_request(kSize, kSize);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    double w = get_allocated_width(), h = get_allocated_height();
    palette::mint.setSource(c);
    cairo_arc(c, w / 2, h / 2, kSize / 2.0, 0, 2 * G_PI);
    cairo_fill(c);
    // Half of the leftover space goes on each side: at the requested 88 by 88 the icon starts at
    // (24, 24).
    ui::drawIcon(c, ui::icons::refresh, (w - kIcon) / 2, (h - kIcon) / 2, kIcon, palette::green);
    return true;
  }

private:
  static constexpr int kSize = 88;
  static constexpr double kIcon = 40;
};

}  // namespace

ForceUpdateScreen::ForceUpdateScreen(AppConfig config, UrlOpener open) : state_(std::move(config), std::move(open)) {
  // There is no sideways scrolling, so long texts have to wrap; content taller than the window
  // scrolls vertically.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // No background of its own: the application's page colour shows through.
  const auto tt = AppTheme::textTheme();

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(32);
  column->set_margin_end(32);
  column->set_margin_top(32);
  column->set_margin_bottom(32);
  // A minimum width only; -1 leaves the height to the content.
  column->set_size_request(360, -1);

  auto* badge = Gtk::make_managed<SyncBadge>();
  badge->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*badge, Gtk::PACK_SHRINK);

  // The column manages the label's lifetime; title_ only points to it for titleLabel().
  title_ = ui::styledLabel(ForceUpdateScreenState::kTitle, tt.headlineMedium, 0.5);
  title_->set_justify(Gtk::JUSTIFY_CENTER);
  title_->set_line_wrap(true);
  title_->set_margin_top(24);
  column->pack_start(*title_, Gtk::PACK_SHRINK);

  // The service's text, as plain text.
  message_ = ui::styledLabel(state_.message(), tt.bodyMedium, 0.5);
  message_->set_justify(Gtk::JUSTIFY_CENTER);
  message_->set_line_wrap(true);
  message_->set_max_width_chars(48);
  message_->set_margin_top(12);
  column->pack_start(*message_, Gtk::PACK_SHRINK);

  button_ = Gtk::make_managed<Gtk::Button>();
  button_->get_style_context()->add_class("td-filled");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::download, 18, palette::white), Gtk::PACK_SHRINK);
  content->pack_start(*ui::styledLabel(ForceUpdateScreenState::kButton, tt.labelLarge.withColor(palette::white)),
                      Gtk::PACK_SHRINK);
  button_->add(*content);
  button_->set_margin_top(28);
  button_->set_halign(Gtk::ALIGN_CENTER);
  button_->signal_clicked().connect([this] { state_.update(); });
  column->pack_start(*button_, Gtk::PACK_SHRINK);

  add(*ui::readableWidth(column));
  show_all();
}

UpdateBanner::UpdateBanner(std::shared_ptr<Prefs> prefs, std::shared_ptr<RemoteConfig> config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  // Must come before the fetch, which takes over prefs. A read that throws leaves the value at 0,
  // and the fetch still starts.
  try {
    dismissed_ = prefs->getInt(kUpdateBannerDismissedKey).value_or(0);
  } catch (...) {
  }
  spawn(AppConfig::fetch(std::move(prefs), std::move(config)), "[update_banner]");
}

}  // namespace td
