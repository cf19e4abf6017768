/*
 * Builds the boxes for snack bars, dialogs and sheets, and pushes a snack bar onto a navigator.
 * Each builder returns a box that its caller owns and still has to place. A dialog reports clicks
 * through one callback shared by its buttons, while a sheet puts its title and content in a
 * scroller that asks for the height they need at the given width, up to a limit.
 */
#include "ui/overlays.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include <algorithm>

#include "ui/kit.h"

namespace td::ui {

std::unique_ptr<Gtk::Widget> snackBarWidget(const std::string& text) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  box->get_style_context()->add_class("td-snackbar");
  box->set_size_request(320, -1);
  auto* label = styledLabel(text, TextStyle{AppTheme::kSansFamily, 14, 400, 1.35, palette::white, 0});
  label->set_line_wrap(true);
  label->set_max_width_chars(60);
  box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  box->show_all();
  return box;
}

void showSnackBar(Navigator& nav, const std::string& text, std::chrono::milliseconds duration) {
  // The builder holds its own copy of the text, as the route may outlive the caller's string.
  spawn(nav.push(snackBarRoute([text](Navigator&) { return snackBarWidget(text); }, duration)), "[ui]");
}

std::unique_ptr<Gtk::Widget> dialogWidget(const std::string& title, const std::string& body,
                                          const std::vector<DialogAction>& actions,
                                          std::function<void(std::size_t)> onAction) {
  const TextTheme tt = AppTheme::textTheme();
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->get_style_context()->add_class("td-dialog");
  box->set_size_request(360, -1);
  auto* t = styledLabel(title, tt.headlineSmall);
  t->set_line_wrap(true);
  t->set_max_width_chars(36);
  box->pack_start(*t, Gtk::PACK_SHRINK);
  // An empty body gets no label, which would otherwise add a second 16 px gap above the buttons.
  if (!body.empty()) {
    auto* b = styledLabel(body, tt.bodyMedium.withColor(palette::muted));
    b->set_line_wrap(true);
    b->set_max_width_chars(48);
    box->pack_start(*b, Gtk::PACK_SHRINK);
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  // The click handlers share one callback, so it lives as long as they do and its state is common
  // to all buttons.
  auto shared = std::make_shared<std::function<void(std::size_t)>>(std::move(onAction));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    auto* btn = Gtk::make_managed<Gtk::Button>(actions[i].label);
    btn->get_style_context()->add_class("td-text");
    if (auto* l = dynamic_cast<Gtk::Label*>(btn->get_child())) {
      l->set_use_markup(false);
      if (actions[i].destructive) applyTextStyle(*l, tt.labelLarge.withSize(14).withColor(palette::errorRed));
    }
    btn->signal_clicked().connect([shared, i] {
      // Passes the position in `actions` (the second button gives 1). An empty callback makes a
      // click do nothing, and nothing here closes the dialog.
      if (*shared) (*shared)(i);
    });
    row->pack_start(*btn, Gtk::PACK_SHRINK);
  }
  box->pack_start(*row, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

namespace {

// A sheet's scrolling content, as tall as its content is for the width it gets (up to the most):
// GTK's scrolled window takes its child's height for the child's least width, and content that
// flows into rows (the colour legend) or wraps was as tall as when one word or entry stood on a line.
class SheetScroll : public Gtk::ScrolledWindow {
public:
  explicit SheetScroll(int maxHeight) : maxHeight_(maxHeight) {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_propagate_natural_height(true);
    set_max_content_height(maxHeight);
  }

protected:
  // Makes GTK ask for the height at a known width, which the override below relies on.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    Gtk::ScrolledWindow::get_preferred_height_for_width_vfunc(width, minimum, natural);
    const Gtk::Widget* content = get_child();
    // GTK wraps a child that cannot scroll itself, such as the box from sheetWidget, in a
    // viewport; the content inside it is what must be measured.
    if (const auto* viewport = dynamic_cast<const Gtk::Viewport*>(content)) content = viewport->get_child();
    if (!content || !content->get_visible()) return;
    int least = 0, wanted = 0;
    content->get_preferred_height_for_width(width, least, wanted);
    // With a limit of 600, content wanting 250 gets 250, and content wanting 900 gets 600 and
    // scrolls. The minimum wins over the limit, since a natural height must not be below it.
    natural = std::max(minimum, std::min(wanted, maxHeight_));
  }

private:
  int maxHeight_;
};

}  // namespace

// `content` must not be null and must have no parent yet. `maxHeight` limits the scrolling part
// only; the handle and its margins come on top.
std::unique_ptr<Gtk::Widget> sheetWidget(Gtk::Widget* content, std::optional<std::string> title, int maxHeight) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->get_style_context()->add_class("td-sheet");
  box->set_size_request(640, -1);
  auto* handle = Gtk::make_managed<Gtk::Box>();
  handle->get_style_context()->add_class("td-sheet-handle");
  handle->set_halign(Gtk::ALIGN_CENTER);
  handle->set_margin_top(12);
  handle->set_margin_bottom(12);
  box->pack_start(*handle, Gtk::PACK_SHRINK);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  inner->set_margin_start(24);
  inner->set_margin_end(24);
  inner->set_margin_bottom(24);
  if (title) {
    auto* t = styledLabel(*title, AppTheme::textTheme().titleLarge);
    t->set_line_wrap(true);
    inner->pack_start(*t, Gtk::PACK_SHRINK);
  }
  inner->pack_start(*content, Gtk::PACK_SHRINK);
  auto* scroll = Gtk::make_managed<SheetScroll>(maxHeight);
  scroll->add(*inner);
  // The handle stays in place above the scroller, while the title scrolls with the content.
  box->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  box->show_all();
  return box;
}

}  // namespace td::ui
