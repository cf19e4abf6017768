#include "frame/about_screen.h"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "core/gobj.h"
#include "net/net.h"
#include "ui/assets.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/theme.h"
#include "ui/url_opener.h"

namespace td {

const char* const AboutScreenState::kAttribution =
    "Pengenalan bacaan di perangkat memakai model fonem berarsitektur Zipformer (k2-fsa/icefall, lisensi "
    "Apache 2.0) yang dilatih untuk mengenali bacaan Al-Quran dalam aksara fonetik Al-Quran (Quran Phonetic "
    "Script, lisensi MIT). Mesin cadangan di server memakai model pengenal suara yang dilatih dengan dataset "
    "rekaman bacaan Al-Quran terbuka; setiap model dan dataset dipakai sesuai lisensi dan atribusi penulisnya. "
    "Tadarima gratis dan tanpa iklan, sesuai ketentuan lisensi model.";
const char* const AboutScreenState::kMaker = "Dibuat dengan sepenuh hati oleh tim Tadarima.";

namespace {

struct VersionCache {
  AboutScreenState::VersionSource source;
  std::optional<Future<std::optional<AppVersionInfo>>> future;
};
VersionCache& versionCache() {
  static VersionCache c;
  return c;
}

Task<std::optional<AppVersionInfo>> buildVersion() { co_return AppVersionInfo{TD_APP_VERSION, TD_APP_BUILD}; }

Task<std::optional<AppVersionInfo>> readVersion(AboutScreenState::VersionSource source) {
  try {
    Task<std::optional<AppVersionInfo>> read = source ? source() : buildVersion();
    co_return co_await read;
  } catch (...) {
    co_return std::nullopt;  // unreadable: the line says "Versi"
  }
}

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
    double x = (get_allocated_width() - 72) / 2.0, y = (get_allocated_height() - 72) / 2.0;
    BoxDecoration clip{palette::transparent, palette::transparent, 0, 18};
    clip.path(c, x, y, 72, 72);
    cairo_clip(c);
    if (picture_) {
      picture_.drawFit(c, x, y, 72, 72);
    } else {
      palette::mint.setSource(c);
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
    if (auto* nav = ui::Navigator::of(*back)) nav->pop();
  });
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  auto* label = ui::styledLabel(title, AppTheme::textTheme().titleLarge);
  label->get_style_context()->add_class("td-appbar-title");
  bar->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return bar;
}

}  // namespace

std::string AboutScreenState::versionLine(const std::optional<AppVersionInfo>& info) {
  if (!info) return "Versi";
  return "Versi " + info->version + " (build " + json::intText(info->build) + ")";
}

std::string AboutScreenState::siteHost() {
  std::string base = baseUrl();
  GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return base;
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  return host.empty() ? base : host;
}

std::vector<AboutRow> AboutScreenState::rows() {
  const std::string base = baseUrl();
  return {
      {ui::icons::globe, siteHost(), std::nullopt, base},
      {ui::icons::shield, "Kebijakan privasi", std::nullopt, base + "/privacy"},
      {ui::icons::news, "Yang baru di Tadarima", "Catatan pembaruan tiap versi", base + "/pembaruan"},
      {ui::icons::balance, "Atribusi & lisensi", "Model & dataset pengenal bacaan", std::nullopt},
  };
}

Future<std::optional<AppVersionInfo>> AboutScreenState::versionInfo() {
  auto& c = versionCache();
  if (!c.future) c.future = share(readVersion(c.source));
  return *c.future;
}

void AboutScreenState::setVersionSource(VersionSource source) {
  auto& c = versionCache();
  c.source = std::move(source);
  c.future.reset();
}

void AboutScreen::open(const std::string& address) {
  if (open_) (void)open_(address);
}

void AboutScreen::showAttribution(Gtk::Widget& context) {
  ui::Navigator* nav = ui::Navigator::of(context);
  if (!nav) nav = ui::navigatorKey.currentState();
  if (!nav) return;
  auto route = ui::sheetRoute([](ui::Navigator&) {
    auto* body = ui::styledLabel(AboutScreenState::kAttribution, AppTheme::textTheme().bodyMedium);
    body->set_line_wrap(true);
    body->set_max_width_chars(70);
    return ui::sheetWidget(body, std::string(AboutScreenState::kSheetTitle));
  });
  spawn(nav->push(std::move(route)), "[about]");
}

AboutScreen::AboutScreen(UrlOpener opener) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), open_(std::move(opener)) {
  get_style_context()->add_class("td-page");
  const auto tt = AppTheme::textTheme();
  pack_start(*titleBar(AboutScreenState::kTitle), Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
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
    std::function<void()> onTap;
    if (row.address) {
      onTap = [this, address = *row.address] { open(address); };
    } else {
      onTap = [this] { AboutScreen::showAttribution(*this); };
    }
    auto* w = Gtk::make_managed<ui::TdRow>(ui::TdRowArgs{row.icon, row.title, row.subtitle, std::move(onTap)});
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

  // Fill in the version line once it is known, if the page still stands.
  auto future = AboutScreenState::versionInfo();
  spawn(
      [](Future<std::optional<AppVersionInfo>> f, std::weak_ptr<bool> alive, Gtk::Label* label) -> Task<void> {
        auto info = co_await f;
        if (alive.expired()) co_return;
        setStyledText(*label, AboutScreenState::versionLine(info),
                      AppTheme::textTheme().bodySmall.withColor(palette::muted));
      }(future, alive_, version_),
      "[about]");
}

AboutScreen::~AboutScreen() { alive_.reset(); }

}  // namespace td
