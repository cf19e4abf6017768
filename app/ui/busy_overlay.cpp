/*
 * Dims what lies beneath while work runs, shows a spinner with an optional label and swallows
 * clicks and scrolling. The constructor builds the children once; set then switches the overlay,
 * spinner and label card together.
 */
#include "ui/busy_overlay.h"

#include <gtkmm/box.h>

#include "ui/kit.h"
#include "ui/theme.h"

namespace td::ui {

BusyOverlay::BusyOverlay() {
  // Keeps a parent's show_all from revealing the overlay before set does.
  set_no_show_all(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK);
  // Returning true ends the handling here, so the event goes no further.
  signal_button_press_event().connect([](GdkEventButton*) { return true; });
  signal_button_release_event().connect([](GdkEventButton*) { return true; });
  signal_scroll_event().connect([](GdkEventScroll*) { return true; });
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(36, 36);
  column->pack_start(*spinner_, Gtk::PACK_SHRINK);
  auto* card = Gtk::make_managed<CardBox>(AppTheme::cardDecoration({.radius = 14}));
  label_ = styledLabel("", AppTheme::textTheme().bodyMedium, 0.5);
  label_->set_margin_start(16);
  label_->set_margin_end(16);
  label_->set_margin_top(10);
  label_->set_margin_bottom(10);
  card->pack_start(*label_, Gtk::PACK_SHRINK);
  card->set_no_show_all(true);
  column->pack_start(*card, Gtk::PACK_SHRINK);
  add(*column);
  // Children are shown one by one, and the card is left hidden until set receives a label.
  column->show();
  spinner_->show();
  label_->show();
}

void BusyOverlay::set(bool busy, const std::optional<std::string>& label) {
  busy_ = busy;
  // Relies on the constructor having packed the label directly into the card.
  auto* card = label_->get_parent();
  // An empty label still shows the card; an absent one hides it.
  if (busy && label) {
    label_->set_text(*label);
    card->show();
  } else {
    card->hide();
  }
  if (busy) {
    spinner_->start();
    show();
  } else {
    spinner_->stop();
    hide();
  }
}

bool BusyOverlay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The tint goes first, so the spinner and card are drawn over it.
  palette::ink.withOpacity(0.14).setSource(cr->cobj());
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace td::ui
