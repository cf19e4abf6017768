#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/temp_dir.h"
#include "support/widget_fixture.h"
#include "ui/assets.h"
#include "ui/buttons.h"
#include "ui/hover_tooltip.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/lucide_share.h"
#include "ui/readable_width.h"
#include "ui/shown_text.h"
#include "ui/theme.h"
#include "ui/widget_tree.h"

using namespace td;
using namespace td::ui;

TEST(Kit, InitialLetter) {
  struct {
    const char* name;
    const char* letter;
  } cases[] = {
      {"  abc ", "A"}, {"", "?"},      {"   ", "?"}, {"\t\n", "?"},
      {"budi", "B"},   {"émile", "É"}, {"علي", "ع"}, {"\xff\xfe", "?"},  // not UTF-8
  };
  for (auto c : cases) EXPECT_EQ(initialLetter(c.name), c.letter) << '"' << c.name << '"';
  TdInitialAvatar avatar("  zahra", 40);
  EXPECT_EQ(avatar.letter(), "Z");
  EXPECT_EQ(avatar.background(), palette::cream);
  EXPECT_EQ(TdInitialAvatar("x", 60, palette::mint).background(), palette::mint);
}

TEST(Kit, GroupPutsIndentedDividersBetweenChildren) {
  auto rows = [](int n) {
    std::vector<Gtk::Widget*> out;
    for (int i = 0; i < n; ++i)
      out.push_back(Gtk::make_managed<TdRow>(TdRowArgs{icons::globe, "r" + std::to_string(i)}));
    return out;
  };
  for (auto [n, dividers] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{3, 2}}) {
    TdGroup g(rows(n));
    auto ds = g.dividers();
    EXPECT_EQ(ds.size(), static_cast<std::size_t>(dividers)) << n;
    for (auto* d : ds) EXPECT_EQ(d->get_margin_start(), 70);
    auto children = g.get_children();
    if (n == 3) {  // row, divider, row, divider, row
      ASSERT_EQ(children.size(), 5u);
      EXPECT_EQ(children[1], ds[0]);
      EXPECT_EQ(children[3], ds[1]);
    }
  }
}

TEST(Kit, RowEndsInTrailingChevronOrNothing) {
  struct Case {
    bool trailing, onTap;
    RowEnd end;
  } cases[] = {
      {false, true, RowEnd::chevron},
      {false, false, RowEnd::none},
      {true, true, RowEnd::trailing},
      {true, false, RowEnd::trailing},
  };
  for (auto c : cases) {
    int taps = 0;
    Gtk::Label* trailing = c.trailing ? Gtk::make_managed<Gtk::Label>("12") : nullptr;
    TdRow row(TdRowArgs{icons::shield, "Kebijakan privasi", std::nullopt,
                        c.onTap ? std::function<void()>([&] { ++taps; }) : nullptr, std::nullopt, trailing});
    EXPECT_EQ(row.end(), c.end);
    EXPECT_EQ(row.tappable(), c.onTap);
    if (c.end == RowEnd::trailing) {
      EXPECT_EQ(row.endWidget(), trailing);
    }
    if (c.end == RowEnd::chevron) {
      auto* chevron = dynamic_cast<IconView*>(row.endWidget());
      ASSERT_NE(chevron, nullptr);
      EXPECT_EQ(chevron->icon(), icons::chevronRight);
      EXPECT_EQ(chevron->color(), palette::faint);
    }
    if (c.end == RowEnd::none) {
      EXPECT_EQ(row.endWidget(), nullptr);
    }
    // A click reaches onTap only through the row's button, which exists only with onTap: on its
    // text and on its icon tile alike.
    Gtk::OffscreenWindow win;
    win.add(row);
    win.show_all();
    td::test::drain();
    EXPECT_TRUE(td::test::tap(row));
    EXPECT_TRUE(td::test::tap(row.iconView()));
    EXPECT_EQ(taps, c.onTap ? 2 : 0);
    win.remove();
  }
}

TEST(Kit, RowAccentTintsTileIconAndTitle) {
  TdRow plain(TdRowArgs{icons::globe, "Situs"});
  EXPECT_EQ(plain.colors().tile, palette::mint);
  EXPECT_EQ(plain.iconView().color(), palette::green);

  TdRow red(TdRowArgs{icons::logout, "Keluar", std::nullopt, [] {}, palette::errorRed});
  EXPECT_EQ(red.colors().tile, Color{0x1FA33A2A});  // 12 % of the red
  EXPECT_EQ(red.iconView().color(), palette::errorRed);
  // The title's colour comes from its attributes: render it and look for red glyph pixels.
  cairo_surface_t* s = td::test::renderWidget(red, 320, 72);
  unsigned bg = td::test::pixelAt(s, 2, 2);
  auto mix = [&](int shift) {
    double a = 0x1F / 255.0;
    return unsigned(std::lround(a * ((0xA33A2A >> shift) & 0xFF) + (1 - a) * ((bg >> shift) & 0xFF))) << shift;
  };
  unsigned tile = 0xFF000000 | mix(16) | mix(8) | mix(0);
  bool redText = false, redTile = false;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 320; ++x) {
      unsigned p = td::test::pixelAt(s, x, y);
      if (x > 80 && td::test::colorDistance(p, 0xFFA33A2A) < 40) redText = true;
      if (x > 16 && x < 56 && td::test::colorDistance(p, tile) <= 3) redTile = true;
    }
  EXPECT_TRUE(redText);
  EXPECT_TRUE(redTile);
  cairo_surface_destroy(s);
}

TEST(Kit, RowTextIsNeverMarkup) {
  TdRow row(TdRowArgs{icons::person, "<b>Ali</b> & co", std::string("<i>x</i>")});
  EXPECT_EQ(row.titleLabel().get_text(), "<b>Ali</b> & co");
  EXPECT_FALSE(row.titleLabel().get_use_markup());
  ASSERT_NE(row.subtitleLabel(), nullptr);
  EXPECT_EQ(row.subtitleLabel()->get_text(), "<i>x</i>");
}

TEST(Kit, ShownTextKeepsToItsBounds) {
  const std::string thousand(kMaxShownChars, 'x');
  std::string manyLines;
  for (int i = 0; i < 50; ++i) manyLines += "baris\n";
  std::string fortyLines;
  for (std::size_t i = 0; i < kMaxShownLines; ++i) fortyLines += i ? "\nbaris" : "baris";
  std::string wide;  // two bytes a character: the cut counts characters
  for (std::size_t i = 0; i <= kMaxShownChars; ++i) wide += "é";
  struct {
    std::string text, shown;
  } cases[] = {
      {"Ani", "Ani"},
      {thousand, thousand},
      {thousand + "y", thousand.substr(1) + "…"},
      {manyLines, fortyLines + "…"},
      {wide, wide.substr(0, 2 * (kMaxShownChars - 1)) + "…"},
      {"a\xff"
       "b",
       "a\uFFFDb"},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.text.substr(0, 20);

  // Wider bounds, for a text read whole: they stay the label's for the texts set on it later.
  const ShownBounds message{5000, 5000};
  EXPECT_EQ(shownText(manyLines + thousand, message), manyLines + thousand);
  EXPECT_EQ(shownText(std::string(5001, 'm'), message), std::string(4999, 'm') + "…");
  Gtk::Label* label = styledLabel("", AppTheme::textTheme().bodyMedium);
  label->set_line_wrap(true);
  setShownText(*label, manyLines + thousand, true, message);
  EXPECT_EQ(label->get_text(), manyLines + thousand);
  label->set_text(std::string(6000, 'n'));
  EXPECT_EQ(label->get_text(), std::string(4999, 'n') + "…");
  delete label;
}

// A wrapping label breaks a run longer than any word (a link, a held key) by characters, whichever
// way its text is set, and a text longer than the kit's default bound is never narrower than a few
// characters; every other text wraps by words at any width as before, and what the code chose stays.
TEST(Kit, AWrappingLabelBreaksARunLongerThanAWordByCharacters) {
  std::string arabic;  // 5,000 characters in words of five letters
  while (g_utf8_strlen(arabic.c_str(), -1) < 5000) arabic += "\u0628\u0633\u0645\u0627\u0644 ";
  std::string words;
  while (words.size() < 5000) words += "dibaca pelan-pelan sampai tuntas\n";
  const std::string link = "https://tadarima.id/" + std::string(300, 'q');
  struct {
    const char* what;
    std::string text;
    Pango::WrapMode mode;
  } cases[] = {
      {"Arabic words", arabic, Pango::WRAP_WORD_CHAR},
      {"lines of words", words, Pango::WRAP_WORD_CHAR},
      {"a run as long as a word may be", std::string(kLongestWord, 'a'), Pango::WRAP_WORD_CHAR},
      {"runs broken by a new line", std::string(80, 'a') + "\n" + std::string(80, 'a'), Pango::WRAP_WORD_CHAR},
      {"a character more", std::string(kLongestWord + 1, 'a'), Pango::WRAP_CHAR},
      {"a link among words", "lihat " + link + " ya", Pango::WRAP_CHAR},
      {"5,000 without a space", std::string(6000, 'a'), Pango::WRAP_CHAR},
  };
  const TextStyle style = AppTheme::textTheme().bodyMedium;
  Gtk::Label* label = styledLabel("", style);
  label->set_line_wrap(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(holdsRunLongerThan(c.text), c.mode == Pango::WRAP_CHAR);
    const int narrowest = g_utf8_strlen(c.text.c_str(), -1) > glong(kMaxShownChars) ? int(kNarrowestChars) : -1;
    setShownText(*label, c.text, true, {5000, 5000});
    EXPECT_EQ(label->get_line_wrap_mode(), c.mode);
    EXPECT_EQ(label->get_width_chars(), narrowest);
    label->set_text("Ani");
    EXPECT_EQ(label->get_line_wrap_mode(), Pango::WRAP_WORD_CHAR);
    EXPECT_EQ(label->get_width_chars(), -1);
    label->set_text(c.text);  // set by hand
    EXPECT_EQ(label->get_line_wrap_mode(), c.mode);
    EXPECT_EQ(label->get_width_chars(), narrowest);
  }
  // On one line the width is the text's own.
  label->set_line_wrap(false);
  EXPECT_EQ(label->get_width_chars(), -1);
  label->set_line_wrap(true);
  EXPECT_EQ(label->get_width_chars(), int(kNarrowestChars));
  // Words only and 30 characters, as its code chose.
  Gtk::Label* chosen = styledLabel("", style);
  setShownText(*chosen, "", true, {5000, 5000});
  chosen->set_line_wrap(true);
  chosen->set_line_wrap_mode(Pango::WRAP_WORD);
  chosen->set_width_chars(30);
  chosen->set_text(std::string(500, 'a') + arabic);
  EXPECT_EQ(chosen->get_line_wrap_mode(), Pango::WRAP_WORD);
  EXPECT_EQ(chosen->get_width_chars(), 30);
  delete label;
  delete chosen;
}

TEST(Kit, KitLabelsAreCutAndEllipsizedOnOneLine) {
  const TextStyle style = AppTheme::textTheme().bodyMedium;
  // One line: an ellipsis; wrapping takes it away again (and breaks a word longer than the line).
  Gtk::Label* name = styledLabel("Ani", style);
  EXPECT_EQ(name->get_ellipsize(), Pango::ELLIPSIZE_END);
  name->set_line_wrap(true);
  EXPECT_EQ(name->get_ellipsize(), Pango::ELLIPSIZE_NONE);
  EXPECT_EQ(name->get_line_wrap_mode(), Pango::WRAP_WORD_CHAR);
  name->set_line_wrap(false);
  EXPECT_EQ(name->get_ellipsize(), Pango::ELLIPSIZE_END);
  // A text set later by hand is cut too.
  name->set_text(std::string(1500, 'n'));
  EXPECT_EQ(name->get_text().size(), kMaxShownChars);
  // An ellipsis the caller chose stays, wrapping or not.
  Gtk::Label* clamp = styledLabel("Deskripsi", style);
  clamp->set_ellipsize(Pango::ELLIPSIZE_END);
  clamp->set_line_wrap(true);
  clamp->set_lines(2);
  setStyledText(*clamp, "Deskripsi baru", style);
  EXPECT_EQ(clamp->get_ellipsize(), Pango::ELLIPSIZE_END);
  Gtk::Label* whole = styledLabel("Selesai", style);
  whole->set_ellipsize(Pango::ELLIPSIZE_NONE);
  setStyledText(*whole, "Selesai", style);
  EXPECT_EQ(whole->get_ellipsize(), Pango::ELLIPSIZE_NONE);
  // Capitals with letter spacing stay whole (Pango would ellipsize them at their natural width).
  Gtk::Label* tag = styledLabel("NGAJI SENDIRI", style.withLetterSpacing(1.2));
  EXPECT_EQ(tag->get_ellipsize(), Pango::ELLIPSIZE_NONE);
  for (auto* l : {name, clamp, whole, tag}) delete l;
}

TEST(Kit, SegmentedCallsBackEvenForTheSelectedValueAndKeepsItsSelection) {
  std::vector<bool> got;
  TdSegmented<bool> seg({{true, "Tersedia"}, {false, "Semua"}}, true, [&](const bool& v) { got.push_back(v); });
  ASSERT_EQ(seg.segmentCount(), 2u);
  EXPECT_EQ(seg.selectedIndex(), 0);
  EXPECT_TRUE(seg.segment(0).get_style_context()->has_class("selected"));
  Gtk::OffscreenWindow win;
  win.add(seg);
  win.show_all();
  td::test::drain();
  EXPECT_TRUE(td::test::tap(seg.segment(0)));
  EXPECT_TRUE(td::test::tap(seg.segment(1)));
  EXPECT_EQ(got, (std::vector<bool>{true, false}));
  EXPECT_EQ(seg.selectedIndex(), 0);  // the caller decides
  seg.setSelected(false);
  EXPECT_EQ(seg.selectedIndex(), 1);
  win.remove();
  EXPECT_FALSE(seg.segment(0).get_style_context()->has_class("selected"));
  EXPECT_TRUE(seg.segment(1).get_style_context()->has_class("selected"));
}

// The bar is sand, the selected segment paper over a soft shadow that reaches below it into the
// bar; after a change of selection (animated or not) the shadow lies under the new one only.
TEST(Kit, SegmentedDrawsItsBarAndTheSelectedSegmentsShadow) {
  TdSegmented<bool> seg({{true, "Tersedia"}, {false, "Semua"}}, true, [](const bool&) {});
  const unsigned sand = 0xFFF1EBDD, paper = 0xFFFBF8F1;
  // 300 × 46: segments of 146 × 38 at x 4 and 150, with 4 px of bar under them.
  auto check = [&](int selectedX, int otherX, const char* when) {
    SCOPED_TRACE(when);
    cairo_surface_t* s = td::test::renderWidget(seg, 300, 46);
    EXPECT_LE(td::test::colorDistance(td::test::pixelAt(s, selectedX, 20), paper), 1);
    EXPECT_LE(td::test::colorDistance(td::test::pixelAt(s, otherX, 20), sand), 1);
    EXPECT_GE(td::test::colorDistance(td::test::pixelAt(s, selectedX, 44), sand), 3) << "no shadow under it";
    EXPECT_LE(td::test::colorDistance(td::test::pixelAt(s, otherX, 44), sand), 1) << "a shadow under the other";
    cairo_surface_destroy(s);
  };
  check(75, 225, "first");
  seg.setSelected(false);
  check(225, 75, "changed at once");

  // With animations the change fades in and ends.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
  Gtk::OffscreenWindow win;
  win.add(seg);
  win.show_all();
  td::test::runFor(std::chrono::milliseconds(50));
  seg.setSelected(true);
  td::test::runFor(std::chrono::milliseconds(400));
  win.remove();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  check(75, 225, "changed with an animation");
}

// A segment chosen from the keyboard: the caller builds the switch anew with the new selection,
// and the new switch has the focus, on its selected segment, unless the focus went elsewhere first.
TEST(Kit, SegmentedRebuiltByItsCallerKeepsTheFocus) {
  Gtk::Window win;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 0), slot(Gtk::ORIENTATION_VERTICAL, 0);
  Gtk::Entry elsewhere;
  win.add(box);
  box.pack_start(slot, Gtk::PACK_SHRINK);
  box.pack_start(elsewhere, Gtk::PACK_SHRINK);
  TdSegmented<bool>* seg = nullptr;
  std::optional<bool> chosen;
  std::function<void(bool)> build = [&](bool selected) {
    ui::clearLater(slot);
    seg = Gtk::make_managed<TdSegmented<bool>>(std::vector<std::pair<bool, std::string>>{{true, "Tersedia"},
                                                                                         {false, "Semua"}},
                                               selected, [&](const bool& v) { chosen = v; });
    slot.pack_start(*seg, Gtk::PACK_SHRINK);
    seg->show_all();
  };
  build(true);
  win.show_all();
  ASSERT_TRUE(td::test::runUntil([&] { return win.get_mapped(); }));
  td::test::holdKeyboardFocus(win);
  seg->segment(0).grab_focus();
  td::test::pressKey(win, GDK_KEY_Tab);

  ASSERT_TRUE(seg->segment(1).is_focus());
  td::test::pressKey(win, GDK_KEY_space);
  ASSERT_EQ(chosen, false);
  build(false);
  td::test::drain();
  EXPECT_TRUE(seg->segment(1).is_focus()) << "the new switch, on the segment chosen";
  td::test::pressKey(win, GDK_KEY_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(seg->segment(0).is_focus());

  // Chosen, then the focus moves on before the switch comes back: it stays where it went.
  chosen.reset();
  td::test::pressKey(win, GDK_KEY_space);
  ASSERT_EQ(chosen, true);
  elsewhere.grab_focus();
  build(true);
  td::test::drain();
  EXPECT_TRUE(elsewhere.is_focus());
  win.remove();
}

TEST(Kit, LevelEmblemClampsAndFallsBackToTheSparkle) {
  struct {
    int level;
    const char* asset;
  } cases[] = {{0, "assets/levels/level1.png"},
               {-3, "assets/levels/level1.png"},
               {9, "assets/levels/level9.png"},
               {17, "assets/levels/level17.png"},
               {25, "assets/levels/level17.png"}};
  for (auto c : cases) EXPECT_EQ(levelAssetName(c.level), c.asset) << c.level;

  // Our drawings stand in for the PNG names.
  for (int level : {1, 17}) {
    LevelEmblemView v(level, 40);
    EXPECT_FALSE(v.showsFallback()) << level;
  }

  td::test::TempDir empty("td-no-assets");
  setenv("TADARIMA_ASSET_ROOT", empty.path().c_str(), 1);
  LevelEmblemView missing(3, 40);
  unsetenv("TADARIMA_ASSET_ROOT");
  EXPECT_TRUE(missing.showsFallback());
  EXPECT_DOUBLE_EQ(missing.fallbackIconSize(), 32.8);
  // The sparkle is gold.
  cairo_surface_t* s = td::test::renderWidget(missing, 40, 40);
  EXPECT_LE(td::test::colorDistance(td::test::pixelAt(s, 20, 20), 0xFFB4820A), 2);
  cairo_surface_destroy(s);
}

TEST(Kit, LevelEmblemTooltipOnlyWhenNotEmpty) {
  Gtk::Box holder;
  Gtk::Widget* none = levelEmblem(4, 40);
  Gtk::Widget* blank = levelEmblem(4, 40, std::string(""));
  EXPECT_NE(dynamic_cast<LevelEmblemView*>(none), nullptr);
  EXPECT_NE(dynamic_cast<LevelEmblemView*>(blank), nullptr);  // an empty tooltip is none
  Gtk::Widget* tip = levelEmblem(4, 40, std::string("Level 4 · Penjaga"));
  auto* box = dynamic_cast<Gtk::EventBox*>(tip);
  ASSERT_NE(box, nullptr);
  for (auto* w : {none, blank, tip}) holder.pack_start(*w);

  Gtk::Popover* pop = tapTooltipOf(tip);
  ASSERT_NE(pop, nullptr);
  auto* label = dynamic_cast<Gtk::Label*>(pop->get_child());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_text(), "Level 4 · Penjaga");
  EXPECT_EQ(tapTooltipOf(none), nullptr);

  Gtk::Window win;
  win.add(holder);
  win.show_all();
  td::test::runFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(pop->get_visible());
  EXPECT_TRUE(td::test::tap(*box));
  td::test::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(pop->get_visible());
  pop->popdown();
  EXPECT_EQ(accessibleName(*box), "Level 4 · Penjaga");

  // Inside a button the emblem's tap still shows its tooltip, and the rest of the button is the
  // button's.
  Gtk::Button button;
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->pack_start(*Gtk::make_managed<Gtk::Label>("Pembaca dengan nama panjang"), Gtk::PACK_SHRINK);
  Gtk::Widget* inner = levelEmblem(2, 24, std::string("Level 2"));
  line->pack_start(*inner, Gtk::PACK_SHRINK);
  button.add(*line);
  int clicks = 0;
  button.signal_clicked().connect([&] { ++clicks; });
  holder.pack_start(button);
  win.show_all();
  td::test::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(td::test::tap(*inner));
  td::test::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tapTooltipOf(inner)->get_visible());
  EXPECT_EQ(clicks, 0);
  // Nor does the button take the press: it would stay drawn pressed, its release never coming.
  EXPECT_FALSE(button.get_state_flags() & Gtk::STATE_FLAG_ACTIVE);
  tapTooltipOf(inner)->popdown();
  EXPECT_TRUE(td::test::tapAt(GTK_WIDGET(button.gobj()), 10, button.get_allocated_height() / 2.0));
  td::test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(clicks, 1);
  holder.remove(button);
  win.remove();
}

// A hovered emblem's popover, once up, brings GDK to send the emblem a leave from another window with
// the pointer still on it: the name stays up through that one and goes when the pointer does.
TEST(Kit, HoverTooltipStaysUpWhileThePointerIsOnItsWidget) {
  Gtk::Window win;
  Gtk::Box holder;
  Gtk::Widget* emblem = levelEmblem(4, 40, std::string("Level 4 · Penjaga"));
  holder.pack_start(*emblem, Gtk::PACK_SHRINK);
  win.add(holder);
  win.show_all();
  Gtk::Popover* pop = tapTooltipOf(emblem);
  ASSERT_NE(pop, nullptr);
  const auto shownAfterHover = [&] {
    EXPECT_TRUE(td::test::hover(*emblem));
    td::test::runFor(std::chrono::milliseconds(kHoverTooltipDelayMs + 150));
    return pop->get_visible();
  };
  const double w = emblem->get_allocated_width(), h = emblem->get_allocated_height();
  struct Case {
    const char* what;
    double x, y;
    GdkNotifyType detail;
    bool staysUp;
  };
  for (const Case& c : {Case{"leave sent as the popover comes up", w / 2, h / 2, GDK_NOTIFY_NONLINEAR, true},
                        Case{"pointer gone to another window", w + 30, h / 2, GDK_NOTIFY_NONLINEAR, false},
                        Case{"pointer gone to the row around it", w / 2, h + 12, GDK_NOTIFY_ANCESTOR, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shownAfterHover());
    EXPECT_TRUE(td::test::leave(*emblem, c.x, c.y, c.detail));
    td::test::runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pop->get_visible(), c.staysUp);
    pop->popdown();
    td::test::runFor(std::chrono::milliseconds(50));
  }
  win.remove();
}

TEST(Kit, LucideShareStrokesOnlyInItsColour) {
  // At 48 px the 24-unit view box scales by 2.
  LucideShare icon(48, palette::errorRed);
  cairo_surface_t* s = td::test::renderWidget(icon, 48, 48);
  auto at = [&](double vx, double vy) { return td::test::pixelAt(s, int(vx * 2), int(vy * 2)); };
  EXPECT_LE(td::test::colorDistance(at(18, 2.1), 0xFFA33A2A), 8);   // top of the first circle
  EXPECT_LE(td::test::colorDistance(at(6, 15), 0xFFA33A2A), 8);     // bottom of the second
  EXPECT_LE(td::test::colorDistance(at(12, 15.5), 0xFFA33A2A), 8);  // middle of the lower line
  unsigned bg = td::test::pixelAt(s, 0, 47);
  EXPECT_GT(td::test::colorDistance(bg, 0xFFA33A2A), 100);
  EXPECT_EQ(at(18, 5), bg);  // circle centres are not filled
  EXPECT_EQ(at(6, 12), bg);
  cairo_surface_destroy(s);
}

TEST(Kit, ReadableWidthClampsAndCentresItsContent) {
  struct Case {
    int window, childMin, width, x;
  } cases[] = {
      {1920, 0, 680, 620},    // wide window: clamped, centred
      {500, 0, 500, 0},       // narrow window: the whole width
      {1280, 900, 900, 190},  // a child asking for more than the clamp keeps what it asks for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    Gtk::OffscreenWindow win;
    auto* clamp = Gtk::make_managed<ReadableWidth>();
    auto* button = Gtk::make_managed<Gtk::Button>("Masuk");
    button->set_size_request(c.childMin, -1);
    clamp->add(*button);
    clamp->set_size_request(c.window, 300);
    win.add(*clamp);
    win.show_all();
    td::test::runFor(std::chrono::milliseconds(30));
    EXPECT_EQ(clamp->get_allocated_width(), c.window);
    const auto a = button->get_allocation();
    EXPECT_EQ(a.get_width(), c.width);
    EXPECT_EQ(a.get_x(), c.x);
    EXPECT_EQ(a.get_height(), 300);
  }
}

// Once the keyboard is in use every kind of control the kit builds shows a ring that the eye finds:
// at least 3:1 against the control's fill and against what it stands on, each on the ground the
// screens give it, 2 px wide and following the control's shape: a card's first and last rows have
// the card's rounded corners (a square ring there was cut off by the card), a round button a round
// ring. Read back from the window as drawn.
TEST(Kit, FocusRingsStandOutFromTheControlAndItsGround) {
  Gtk::Window win;
  win.set_default_size(640, 720);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(16);
  win.add(*column);
  auto* row = Gtk::make_managed<TdRow>(TdRowArgs{.icon = icons::history, .title = "Riwayat khatam", .onTap = [] {}});
  column->pack_start(*Gtk::make_managed<TdGroup>(std::vector<Gtk::Widget*>{row}), Gtk::PACK_SHRINK);
  std::vector<TdRow*> rows;
  for (const char* title : {"Badge", "Level", "Pemberitahuan"})
    rows.push_back(Gtk::make_managed<TdRow>(TdRowArgs{.icon = icons::globe, .title = title, .onTap = [] {}}));
  column->pack_start(*Gtk::make_managed<TdGroup>(std::vector<Gtk::Widget*>(rows.begin(), rows.end())),
                     Gtk::PACK_SHRINK);
  // A screen's own card of rows (the public profile's groups): buttons straight in a clipping card.
  auto* card = Gtk::make_managed<CardBox>(AppTheme::cardDecoration(), Gtk::ORIENTATION_VERTICAL, true);
  std::vector<Gtk::Button*> tiles;
  for (const char* name : {"Halaqah Subuh", "Tadarus Keluarga"}) {
    if (!tiles.empty()) card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    auto* tile = Gtk::make_managed<Gtk::Button>();
    tile->set_relief(Gtk::RELIEF_NONE);
    tile->get_style_context()->add_class("td-row");
    auto* label = styledLabel(name, AppTheme::textTheme().bodyLarge);
    label->set_margin_top(14);
    label->set_margin_bottom(14);
    tile->add(*label);
    card->pack_start(*tile, Gtk::PACK_SHRINK);
    tiles.push_back(tile);
  }
  column->pack_start(*card, Gtk::PACK_SHRINK);
  auto* kinds = Gtk::make_managed<TdSegmented<bool>>(std::vector<std::pair<bool, std::string>>{{false, "Kebaikan"},
                                                                                               {true, "Tartil"}},
                                                     false, [](const bool&) {});
  column->pack_start(*kinds, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* filled = filledButton("Simpan");
  auto* withIcon = filledIconButton(icons::plus, "Buat grup");
  auto* outlined = outlinedButton("Batal");
  auto* text = textButton("Lihat semua");
  auto* icon = iconButton(icons::search, 22);
  icon->set_tooltip_text("Cari");
  for (auto* b : {filled, withIcon, outlined, text, icon}) buttons->pack_start(*b, Gtk::PACK_SHRINK);
  column->pack_start(*buttons, Gtk::PACK_SHRINK);
  auto* toggles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* on = Gtk::make_managed<Gtk::Switch>();
  on->set_active(true);
  auto* off = Gtk::make_managed<Gtk::Switch>();
  auto* chip = Gtk::make_managed<Gtk::Button>("Tersedia");
  chip->get_style_context()->add_class("td-chip");
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{on, off, chip}) {
    w->set_valign(Gtk::ALIGN_CENTER);
    toggles->pack_start(*w, Gtk::PACK_SHRINK);
  }
  column->pack_start(*toggles, Gtk::PACK_SHRINK);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->get_style_context()->add_class("td-input");
  column->pack_start(*entry, Gtk::PACK_SHRINK);
  // A panel made a control of the keyboard (the home tab's rows).
  auto* panel = Gtk::make_managed<Gtk::EventBox>();
  panel->set_visible_window(false);
  auto* panelText = styledLabel("Al-Baqarah 142\u2013176", AppTheme::textTheme().titleMedium);
  panelText->set_margin_start(8);  // the room its users leave for the ring
  panelText->set_margin_end(8);
  panelText->set_margin_top(8);
  panelText->set_margin_bottom(8);
  panel->add(*panelText);
  panel->set_size_request(-1, 56);
  ui::makeActivatable(*panel, "Al-Baqarah 142\u2013176", [] {});
  column->pack_start(*panel, Gtk::PACK_SHRINK);
  win.show_all();
  ASSERT_TRUE(td::test::runUntil([&] { return win.get_mapped(); }));
  td::test::holdKeyboardFocus(win);

  auto button = [](Gtk::Widget* w) { return td::test::findFirst<Gtk::Button>(w); };
  // An icon button is round, also in a row of taller buttons (a bar with a title over a subtitle):
  // stretched to their height, it took a tall pill of a ring.
  EXPECT_NEAR(icon->get_allocated_height(), icon->get_allocated_width(), 2);
  const double round = icon->get_allocated_width() / 2.0;
  using Radii = std::array<double, 4>;
  const double track = on->get_allocated_height() / 2.0, pill = track + 4;  // the ring's outer edge, 4 px outside
  const struct {
    const char* name;
    Gtk::Widget* control;
    // The shape its ring follows (the control's own, or the card's around it), when it has one.
    std::optional<Radii> radii;
    // What the ring goes round, clear of it (with its corners), and how far outside the control
    // its outline lies.
    Gtk::Widget* content = nullptr;
    double contentRadius = 0;
    int outside = 0;
  } cases[] = {{"only row", button(row), Radii{20, 20, 20, 20}},
               {"first row", button(rows[0]), Radii{20, 20, 0, 0}},
               {"middle row", button(rows[1]), Radii{0, 0, 0, 0}},
               {"last row", button(rows[2]), Radii{0, 0, 20, 20}},
               {"card's first button", tiles[0], Radii{20, 20, 0, 0}},
               {"card's last button", tiles[1], Radii{0, 0, 20, 20}},
               {"selected segment", &kinds->segment(0), Radii{10, 10, 10, 10}},
               {"other segment", &kinds->segment(1), Radii{10, 10, 10, 10}},
               {"filled", filled, Radii{14, 14, 14, 14}},
               {"filled with icon", withIcon, Radii{14, 14, 14, 14}},
               {"outlined", outlined, Radii{14, 14, 14, 14}},
               {"text", text, Radii{20, 20, 20, 20}},
               {"icon", icon, Radii{round, round, round, round}},
               // A switch's ring goes round all of it, on as off (on the thumb it hardly showed).
               {"switch on", on, Radii{pill, pill, pill, pill}, on, track, 4},
               {"switch off", off, Radii{pill, pill, pill, pill}, off, track, 4},
               {"chip", chip, Radii{999, 999, 999, 999}},
               {"input", entry, std::nullopt},
               // A panel's ring lies in the room its content leaves, round it.
               {"panel", panel, Radii{15, 15, 15, 15}, panelText}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    if (!c.content) {
      EXPECT_TRUE(td::test::focusRingHolds(*c.control, c.radii));
      continue;
    }
    Gdk::Rectangle shape = td::test::windowArea(*c.control);
    shape = Gdk::Rectangle(shape.get_x() - c.outside, shape.get_y() - c.outside, shape.get_width() + 2 * c.outside,
                           shape.get_height() + 2 * c.outside);
    const Gdk::Rectangle content = td::test::windowArea(*c.content);
    const td::test::Outline outline{shape, *c.radii, content, c.contentRadius};
    EXPECT_TRUE(td::test::ringFollows(td::test::focusRingAlong(*c.control, outline)));
  }
  win.remove();
}
