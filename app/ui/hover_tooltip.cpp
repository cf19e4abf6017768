#include "ui/hover_tooltip.h"

#include <gtkmm/label.h>

#include "core/scheduler.h"
#include "ui/kit.h"
#include "ui/theme.h"

namespace td::ui {

namespace {

constexpr const char* kKey = "td-hover-tooltip";

// Lives as long as the widget (object data freed with it).
struct Tip {
  Gtk::Popover* popover = nullptr;
  Gtk::Label* label = nullptr;
  std::string text;
  Timer delay;
};

Tip* tipOf(Gtk::Widget& widget) { return static_cast<Tip*>(g_object_get_data(G_OBJECT(widget.gobj()), kKey)); }

void hide(Tip& tip) {
  tip.delay.cancel();
  if (tip.popover->get_visible()) tip.popover->popdown();
}

}  // namespace

void setHoverTooltip(Gtk::Widget& widget, const std::string& text) {
  if (auto* acc = widget.get_accessible().get()) {
    acc->set_description(text);
    // An icon-only control is read by what its tooltip says.
    if (acc->get_name().empty()) acc->set_name(text);
  }
  if (Tip* tip = tipOf(widget)) {
    tip->text = text;
    tip->label->set_text(text);
    return;
  }
  auto* tip = new Tip;
  tip->text = text;
  tip->popover = Gtk::make_managed<Gtk::Popover>(widget);
  tip->popover->get_style_context()->add_class("td-tooltip");
  tip->popover->set_modal(false);
  tip->popover->set_position(Gtk::POS_BOTTOM);
  tip->popover->set_constrain_to(Gtk::POPOVER_CONSTRAINT_WINDOW);
  tip->label = styledLabel(text, AppTheme::textTheme().bodySmall.withColor(palette::white), 0.5);
  tip->label->set_line_wrap(true);
  tip->label->set_max_width_chars(32);
  tip->label->show();
  tip->popover->add(*tip->label);
  g_object_set_data_full(G_OBJECT(widget.gobj()), kKey, tip, [](gpointer p) { delete static_cast<Tip*>(p); });

  widget.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  widget.signal_enter_notify_event().connect([tip](GdkEventCrossing*) {
    if (!tip->text.empty() && !tip->popover->get_visible())
      tip->delay.start(Millis(kHoverTooltipDelayMs), [tip] { tip->popover->popup(); });
    return false;
  });
  widget.signal_leave_notify_event().connect([tip](GdkEventCrossing* e) {
    // Showing the popover sends the widget a leave from elsewhere with the pointer still on its
    // window (GDK finds it over the window behind for a moment): that one keeps the tooltip up.
    if (tip->popover->get_visible() && e->detail == GDK_NOTIFY_NONLINEAR && e->window && e->x >= 0 && e->y >= 0 &&
        e->x < gdk_window_get_width(e->window) && e->y < gdk_window_get_height(e->window))
      return false;
    hide(*tip);
    return false;
  });
  widget.signal_button_press_event().connect(
      [tip](GdkEventButton*) {
        hide(*tip);
        return false;
      },
      false);
  widget.signal_unmap().connect([tip] { hide(*tip); });
}

std::string hoverTooltipText(Gtk::Widget& widget) {
  Tip* tip = tipOf(widget);
  return tip ? tip->text : std::string();
}

Gtk::Popover* hoverTooltipOf(Gtk::Widget& widget) {
  Tip* tip = tipOf(widget);
  return tip ? tip->popover : nullptr;
}

}  // namespace td::ui
