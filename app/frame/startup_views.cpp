/*
 * Builds three plain pages for the start: a spinner, an error with its choices, and a notice. Each
 * fills its box and centres its content, and the two with text keep it in a readable column. The
 * views decide nothing about the start: the error page hands its clicks to the callbacks it was
 * given, while the notice takes itself off the navigator.
 */
#include "frame/startup_views.h"

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/readable_width.h"
#include "ui/theme.h"

namespace td {

StartupProgressView::StartupProgressView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  get_style_context()->add_class("td-page");
  spinner_.set_size_request(36, 36);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  // The spinner's cell takes the whole page, which is what puts the centred spinner in the middle.
  pack_start(spinner_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

StartupErrorView::StartupErrorView(const std::string& errorText, std::function<void()> onRetry,
                                   std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), onRetry_(std::move(onRetry)), onLogout_(std::move(onLogout)) {
  get_style_context()->add_class("td-page");
  const auto tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(32);
  column->set_margin_end(32);
  auto* icon = Gtk::make_managed<ui::IconView>(ui::icons::cloudOff, 48, AppTheme::scheme().error);
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, Gtk::PACK_SHRINK);
  // The lead ends in a line break, so the error text starts on a line of its own.
  message_ = ui::styledLabel(kLead + errorText, tt.bodyMedium, 0.5);
  message_->set_justify(Gtk::JUSTIFY_CENTER);
  message_->set_line_wrap(true);
  // Bounds the width a long message asks for; without it the label would ask for far more before
  // wrapping.
  message_->set_max_width_chars(56);
  column->pack_start(*message_, Gtk::PACK_SHRINK);
  retry_ = ui::filledIconButton(ui::icons::refresh, "Coba lagi");
  retry_->set_halign(Gtk::ALIGN_CENTER);
  // Either callback may be empty, and calling an empty std::function throws.
  retry_->signal_clicked().connect([this] {
    if (onRetry_) onRetry_();
  });
  column->pack_start(*retry_, Gtk::PACK_SHRINK);
  logout_ = ui::textButton("Keluar");
  logout_->set_halign(Gtk::ALIGN_CENTER);
  logout_->signal_clicked().connect([this] {
    if (onLogout_) onLogout_();
  });
  column->pack_start(*logout_, Gtk::PACK_SHRINK);
  pack_start(*ui::readableWidth(column), Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Has to come after show_all(), which would show the button again. The no-show-all flag keeps it
  // hidden when a parent calls show_all() later.
  if (!onLogout_) {
    logout_->hide();
    logout_->set_no_show_all(true);
  }
}

StartupNoticeView::StartupNoticeView(const std::string& text) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  get_style_context()->add_class("td-page");
  const auto tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(32);
  column->set_margin_end(32);
  auto* icon = Gtk::make_managed<ui::IconView>(ui::icons::info, 48, AppTheme::scheme().error);
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, Gtk::PACK_SHRINK);
  // Plain text: the path is the user's own.
  message_ = ui::styledLabel(text, tt.bodyMedium, 0.5);
  message_->set_justify(Gtk::JUSTIFY_CENTER);
  message_->set_line_wrap(true);
  // A long path may have no spaces to break at, so breaks inside a word are allowed too.
  message_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  message_->set_max_width_chars(56);
  column->pack_start(*message_, Gtk::PACK_SHRINK);
  continue_ = ui::filledButton("Lanjut");
  continue_->set_halign(Gtk::ALIGN_CENTER);
  continue_->signal_clicked().connect([this] {
    // Without a navigator above the page the click does nothing.
    if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  column->pack_start(*continue_, Gtk::PACK_SHRINK);
  pack_start(*ui::readableWidth(column), Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace td
