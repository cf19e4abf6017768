/*
 * Builds a two-button question dialog and runs it as a route: each button pops the navigator with
 * its bool, and ask() resumes with that answer.
 */
#include "ui/question.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include "ui/buttons.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/theme.h"

namespace td::ui {

namespace {

std::unique_ptr<Gtk::Widget> questionWidget(Navigator& nav, const Question& q) {
  const TextTheme tt = AppTheme::textTheme();
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->get_style_context()->add_class("td-dialog");
  box->set_size_request(380, -1);
  auto* title = styledLabel(q.title, tt.headlineSmall);
  title->set_line_wrap(true);
  // Zero or a negative count leaves the title without a width limit of its own.
  if (q.titleChars > 0) title->set_max_width_chars(q.titleChars);
  box->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = styledLabel(q.body, tt.bodyMedium.withColor(palette::muted));
  body->set_line_wrap(true);
  body->set_max_width_chars(q.bodyChars);
  box->pack_start(*body, Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  auto* no = textButton("Batal");
  // Pops an explicit false, which the caller can tell from the empty result of a dismissal.
  no->signal_clicked().connect([&nav] { nav.pop(false); });
  auto* yes = filledButton(q.yes);
  if (q.destructive) {
    auto css = Gtk::CssProvider::create();
    const Color red = AppTheme::scheme().error;
    css->load_from_data("button { background-color: " + red.css() +
                        "; } button:hover { background-color: " + red.withOpacity(0.88).css() + "; }");
    // Added to this button's own context, so other filled buttons keep their colour; the raised
    // priority puts the red above application styles.
    yes->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  yes->signal_clicked().connect([&nav] { nav.pop(true); });
  row->pack_start(*no, Gtk::PACK_SHRINK);
  row->pack_start(*yes, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

}  // namespace

Task<std::optional<bool>> ask(Navigator& nav, Question question) {
  // The builder keeps its own copy of the question and passes it by reference while the widget is
  // built.
  auto route = dialogRoute<bool>([question](Navigator& n) { return questionWidget(n, question); });
  auto asked = nav.push(std::move(route));
  co_return co_await asked;
}

}  // namespace td::ui
