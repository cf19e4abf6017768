/*
 * Builds the page as one vertical box: a title bar, then a scrolling column from the icon down to
 * the maker line. The constructor creates the widgets and then starts the AboutScreenState, which
 * calls back through the AboutHost overrides to rewrite the version label or open the attribution
 * sheet. Row taps go the other way, into the state's tap().
 */
#include "frame/about_screen.h"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/assets.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/theme.h"

namespace td {

namespace {

// The rounded 72 × 72 application icon.
class AppIcon : public Gtk::DrawingArea {
public:
  AppIcon() : picture_(ui::AssetPicture::load("assets/icon/tadarima_icon.png")) {
    set_has_window(false);
    set_size_request(72, 72);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    // Centres the square in whatever size the widget is given: a width of 100 leaves 14 on each
    // side.
    double x = (get_allocated_width() - 72) / 2.0, y = (get_allocated_height() - 72) / 2.0;
    // Only the outline of this decoration is used, as the clip that rounds the corners for both
    // the picture and the fallback fill.
    BoxDecoration clip{palette::transparent, palette::transparent, 0, 18};
    clip.path(c, x, y, 72, 72);
    cairo_clip(c);
    if (picture_) {
      picture_.drawFit(c, x, y, 72, 72);
    } else {
      palette::mint.setSource(c);
      // Paints the whole clip region, so an icon that did not load still shows as a rounded mint
      // square.
      cairo_paint(c);
    }
    return true;
  }

private:
  ui::AssetPicture picture_;
};

Gtk::Widget* titleBar(const std::string& title) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("td-appbar");
  auto* back = ui::backArrow();
  back->signal_clicked().connect([back] {
    // Looked up on each click, because the button is not yet inside a navigator when the bar is
    // built.
    if (auto* nav = ui::Navigator::of(*back)) nav->pop();
  });
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  auto* label = ui::styledLabel(title, AppTheme::textTheme().titleLarge);
  label->get_style_context()->add_class("td-appbar-title");
  bar->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return bar;
}

}  // namespace

Task<void> AboutScreen::showAttribution() {
  ui::Navigator* nav = ui::Navigator::of(*this);
  if (!nav) nav = ui::navigatorKey.currentState();
  // With neither navigator the task ends without showing anything, and spawn() logs no failure.
  if (!nav) co_return;
  auto route = ui::sheetRoute([](ui::Navigator&) {
    auto* body = ui::styledLabel(AboutScreenState::kAttribution, AppTheme::textTheme().bodyMedium);
    body->set_line_wrap(true);
    body->set_max_width_chars(70);
    return ui::sheetWidget(body, std::string(AboutScreenState::kSheetTitle));
  });
  auto shown = nav->push(std::move(route));
  co_await shown;
}

void AboutScreen::showMessage(std::string text) {
  // The text is dropped when the page is not inside a navigator; unlike the sheet, there is no
  // fallback to the root one.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void AboutScreen::rebuild() {
  // The version is the one part of the page that changes after construction, so the other widgets
  // are left alone.
  setStyledText(*version_, AboutScreenState::versionLine(state_.version()),
                AppTheme::textTheme().bodySmall.withColor(palette::muted));
}

// The state receives this page as its host before any widget exists; its constructor only stores
// the reference.
AboutScreen::AboutScreen(UrlOpener opener) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(std::move(opener), *this) {
  get_style_context()->add_class("td-page");
  const auto tt = AppTheme::textTheme();
  pack_start(*titleBar(AboutScreenState::kTitle), Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling: the column has to fit the width, and the long labels wrap.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(24);
  column->set_margin_bottom(32);
  scroll->add(*ui::readableWidth(column));

  auto* icon = Gtk::make_managed<AppIcon>();
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* name = ui::styledLabel(AboutScreenState::kName, tt.headlineLarge, 0.5);
  name->set_margin_top(14);
  column->pack_start(*name, Gtk::PACK_SHRINK);

  // Nothing has been read yet, so the line shows "Versi" alone until rebuild() fills in the
  // number.
  version_ = ui::styledLabel(AboutScreenState::versionLine(std::nullopt), tt.bodySmall.withColor(palette::muted), 0.5);
  version_->set_margin_top(4);
  column->pack_start(*version_, Gtk::PACK_SHRINK);

  auto* description = ui::styledLabel(AboutScreenState::kDescription, tt.bodyMedium, 0.5);
  description->set_justify(Gtk::JUSTIFY_CENTER);
  description->set_line_wrap(true);
  description->set_max_width_chars(60);
  description->set_margin_top(16);
  column->pack_start(*description, Gtk::PACK_SHRINK);

  auto* group = Gtk::make_managed<ui::TdGroup>();
  group->set_margin_top(24);
  for (auto& row : AboutScreenState::rows()) {
    // The row is captured by copy, since the vector returned by rows() is gone once the loop ends,
    // long before a tap.
    std::function<void()> onTap = [this, row] { state_.tap(row); };
    auto* w = Gtk::make_managed<ui::TdRow>(ui::TdRowArgs{row.icon, row.title, row.subtitle, onTap});
    rows_.push_back(w);
    group->append(w);
  }
  column->pack_start(*group, Gtk::PACK_SHRINK);

  auto* maker = ui::styledLabel(AboutScreenState::kMaker, tt.bodySmall.withColor(palette::faint), 0.5);
  maker->set_justify(Gtk::JUSTIFY_CENTER);
  maker->set_line_wrap(true);
  maker->set_margin_top(24);
  column->pack_start(*maker, Gtk::PACK_SHRINK);

  show_all();

  // Must come after version_ is set: the spawned task runs at once up to its first suspension, and
  // rebuild() dereferences that label.
  state_.start();
}

AboutScreen::~AboutScreen() = default;

}  // namespace td
