// Renders the kit's elements into one PNG (argv[1], default kit_gallery.png), to look at them.
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/switch.h>

#include <string>

#include "support/loop.h"
#include "ui/fonts.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/loading_splash.h"
#include "ui/lucide_share.h"
#include "ui/overlays.h"
#include "ui/theme.h"

using namespace td;
using namespace td::ui;

// Builds two columns of sample elements, lays them out in an offscreen window, and draws that
// window onto an image surface saved as a PNG. The steps depend on each other: toolkit, fonts and
// theme come first, then the widget tree, then a spell of the main loop, and only then the size
// and the drawing. Nothing here checks the picture; a person judges it.
int main(int argc, char** argv) {
  // GTK gets no arguments, so it takes no options from the command line and argv[1] reaches the
  // end of main untouched.
  gtk_init(nullptr, nullptr);
  // gtk_init sets up only the C library. With no Gtk::Main object here, gtkmm's type wrappers must
  // be set up by hand before the first C++ widget is made.
  Gtk::Main::init_gtkmm_internals();
  registerAppFonts();
  AppTheme::install();
  const TextTheme tt = AppTheme::textTheme();

  auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
  columns->set_border_width(24);
  auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  // A size request is a minimum, not a cap. The two columns, the 24 px gap and the 24 px border on
  // both sides make the picture at least 420 + 24 + 420 + 48 = 912 px wide.
  left->set_size_request(420, -1);
  right->set_size_request(420, -1);
  columns->pack_start(*left, Gtk::PACK_SHRINK);
  columns->pack_start(*right, Gtk::PACK_SHRINK);

  left->pack_start(*Gtk::make_managed<TdSectionHead>("Tentang", std::string("v1.0.0")), Gtk::PACK_SHRINK);
  // The empty handlers matter: a row without one ends in nothing, while a tappable row ends in a
  // chevron, or in its trailing widget if it has one, as "Lencana" does with its "12". Five rows
  // also show four dividers.
  left->pack_start(*Gtk::make_managed<TdGroup>(std::vector<Gtk::Widget*>{
                       Gtk::make_managed<TdRow>(TdRowArgs{icons::globe, "tadarima.id", std::nullopt, [] {}}),
                       Gtk::make_managed<TdRow>(TdRowArgs{icons::shield, "Kebijakan privasi", std::nullopt, [] {}}),
                       Gtk::make_managed<TdRow>(TdRowArgs{icons::news, "Yang baru di Tadarima",
                                                          std::string("Catatan pembaruan tiap versi"), [] {}}),
                       Gtk::make_managed<TdRow>(TdRowArgs{icons::trophy, "Lencana", std::nullopt, [] {}, palette::gold,
                                                          styledLabel("12", tt.labelLarge)}),
                       Gtk::make_managed<TdRow>(
                           TdRowArgs{icons::logout, "Keluar", std::nullopt, [] {}, palette::errorRed}),
                   }),
                   Gtk::PACK_SHRINK);
  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // Equal widths whatever the text: in a 420 px column, two gaps of 10 leave about 133 px for each
  // of the three boxes.
  stats->set_homogeneous(true);
  stats->pack_start(*Gtk::make_managed<TdStatBox>("1.204", "Ayat dibaca"));
  stats->pack_start(*Gtk::make_managed<TdStatBox>("38", "Halaman"));
  stats->pack_start(*Gtk::make_managed<TdStatBox>("#12", "Peringkat"));
  left->pack_start(*stats, Gtk::PACK_SHRINK);
  left->pack_start(*Gtk::make_managed<TdSegmented<bool>>(std::vector<std::pair<bool, std::string>>{{true, "Tersedia"},
                                                                                                   {false, "Semua"}},
                                                         true, [](const bool&) {}),
                   Gtk::PACK_SHRINK);
  auto* avatars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // The leading blanks are deliberate input: the avatar skips them and shows "A".
  avatars->pack_start(*Gtk::make_managed<TdInitialAvatar>("  aisyah", 44), Gtk::PACK_SHRINK);
  avatars->pack_start(*Gtk::make_managed<TdInitialAvatar>("", 44), Gtk::PACK_SHRINK);
  avatars->pack_start(*Gtk::make_managed<TdInitialAvatar>("Budi", 60, palette::mint), Gtk::PACK_SHRINK);
  avatars->pack_start(*Gtk::make_managed<LucideShare>(20, palette::green), Gtk::PACK_SHRINK);
  avatars->pack_start(*Gtk::make_managed<LucideShare>(20, palette::ink), Gtk::PACK_SHRINK);
  avatars->pack_start(*Gtk::make_managed<IconView>(icons::sparkle, 16, palette::tartilGold), Gtk::PACK_SHRINK);
  left->pack_start(*avatars, Gtk::PACK_SHRINK);

  auto* emblems = Gtk::make_managed<Gtk::Grid>();
  emblems->set_row_spacing(6);
  emblems->set_column_spacing(6);
  // Nine emblems to a row: level 9 lands in column 8 of row 0, level 10 in column 0 of row 1, and
  // level 17 in column 7 of row 1.
  for (int level = 1; level <= 17; ++level)
    emblems->attach(*levelEmblem(level, 44, std::string("Level ") + std::to_string(level)), (level - 1) % 9,
                    (level - 1) / 9);
  right->pack_start(*emblems, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* filled = Gtk::make_managed<Gtk::Button>("Mulai baca");
  filled->get_style_context()->add_class("td-filled");
  auto* outlined = Gtk::make_managed<Gtk::Button>("Batal");
  outlined->get_style_context()->add_class("td-outlined");
  auto* text = Gtk::make_managed<Gtk::Button>("Coba lagi");
  text->get_style_context()->add_class("td-text");
  buttons->pack_start(*filled, Gtk::PACK_SHRINK);
  buttons->pack_start(*outlined, Gtk::PACK_SHRINK);
  buttons->pack_start(*text, Gtk::PACK_SHRINK);
  auto* sw = Gtk::make_managed<Gtk::Switch>();
  sw->set_active(true);
  // Without this the switch would be stretched to the height of the buttons beside it.
  sw->set_valign(Gtk::ALIGN_CENTER);
  buttons->pack_start(*sw, Gtk::PACK_SHRINK);
  right->pack_start(*buttons, Gtk::PACK_SHRINK);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->get_style_context()->add_class("td-input");
  entry->set_placeholder_text("Email");
  right->pack_start(*entry, Gtk::PACK_SHRINK);
  auto* progress = Gtk::make_managed<Gtk::ProgressBar>();
  progress->set_fraction(0.6);
  right->pack_start(*progress, Gtk::PACK_SHRINK);
  auto* headline = styledLabel("Al-Baqarah 1–5", tt.headlineMedium);
  right->pack_start(*headline, Gtk::PACK_SHRINK);
  right->pack_start(*styledLabel("Halaman 2–3 · Grup Subuh", tt.bodyMedium.withColor(palette::muted)),
                    Gtk::PACK_SHRINK);
  right->pack_start(*styledLabel("بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ", TextStyle{AppTheme::kArabicFamily, 26, 400, 1.6}, 1),
                    Gtk::PACK_SHRINK);
  // The function returns an owning pointer. Releasing it and marking the widget managed hands it
  // to the column; otherwise the pointer would delete it at the end of this statement.
  right->pack_start(*Gtk::manage(snackBarWidget("Tersimpan").release()), Gtk::PACK_SHRINK);
  auto* splash = Gtk::make_managed<LoadingSplash>("Menyiapkan pengenalan bacaan…");
  splash->setValue(0.3);
  left->pack_start(*splash, Gtk::PACK_SHRINK);

  Gtk::OffscreenWindow win;
  win.get_style_context()->add_class("td-canvas");
  win.add(*columns);
  win.show_all();
  // Lets the main loop handle pending layout and timers before the size is read and the window
  // drawn.
  td::test::runFor(std::chrono::milliseconds(300));
  int w = win.get_allocated_width(), h = win.get_allocated_height();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // A new ARGB surface is fully transparent, so the page colour goes down first and shows wherever
  // the widgets paint nothing.
  palette::page.setSource(cr);
  cairo_paint(cr);
  gtk_widget_draw(GTK_WIDGET(win.gobj()), cr);
  // The context goes before the file is written; the surface has its own reference and lives until
  // it is destroyed below.
  cairo_destroy(cr);
  std::string out = argc > 1 ? argv[1] : "kit_gallery.png";
  cairo_surface_write_to_png(s, out.c_str());
  cairo_surface_destroy(s);
  return 0;
}
