/*
 * Lays out the page shown when a cycle is complete: a title bar over one scrolling column with the
 * emblem, the headline, the prayer in Arabic, Latin letters and Indonesian, and two buttons. The
 * headline is composed once, in the constructor, while the share text is composed at the tap from
 * the same stored cycle number and day count. Sharing runs as a spawned task that swallows its own
 * errors. The last button pops the route, which lets the task that pushed the page and waits for
 * it go on.
 */
#include "personal/khataman_screen.h"

#include <gtkmm/scrolledwindow.h>

#include <cmath>

#include "net/net.h"
#include "personal/ngaji_widgets.h"
#include "share/share_link.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/lucide_share.h"
#include "ui/navigator.h"
#include "ui/readable_width.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

namespace td {

namespace {

constexpr const char* kDoa =
    "اللَّهُمَّ ارْحَمْنِي بِالْقُرْآنِ، وَاجْعَلْهُ لِي إِمَامًا وَنُورًا وَهُدًى وَرَحْمَةً، اللَّهُمَّ ذَكِّرْنِي مِنْهُ مَا نَسِيتُ، وَعَلِّمْنِي مِنْهُ مَا جَهِلْتُ، وَارْزُقْنِي تِلَاوَتَهُ آنَاءَ اللَّيْلِ وَأَطْرَافَ النَّهَارِ، وَاجْعَلْهُ لِي حُجَّةً يَا رَبَّ الْعَالَمِينَ";

constexpr const char* kTransliteration =
    "Allāhummarḥamnī bil-qur'ān, waj'alhu lī imāman wa nūran wa hudan wa raḥmah. Allāhumma dzakkirnī minhu mā nasītu, wa 'allimnī minhu mā jahiltu, warzuqnī tilāwatahū ānā'al-laili wa aṭrāfan-nahār, waj'alhu lī ḥujjatan yā rabbal-'ālamīn.";

constexpr const char* kMeaning =
    "Ya Allah, rahmatilah aku dengan Al-Qur'an. Jadikanlah ia bagiku pemimpin, cahaya, petunjuk, dan rahmat. Ya Allah, ingatkanlah aku apa yang aku lupa darinya, ajarkanlah aku apa yang belum aku ketahui darinya, karuniakanlah aku kemampuan membacanya sepanjang malam dan siang, dan jadikanlah ia hujjah bagiku, wahai Tuhan semesta alam.";

// The round emblem: a medal on light gold.
class MedalEmblem : public Gtk::DrawingArea {
public:
  MedalEmblem() {
    // Without a window of its own the area draws on its parent's, so the page shows through around
    // the circle.
    set_has_window(false);
    set_size_request(96, 96);
    set_halign(Gtk::ALIGN_CENTER);
  }

protected:
  // The offsets are half the icon's size: in a 96 by 96 allocation the centre is (48, 48), the
  // circle of radius 48 touches the edges, and the 44 wide icon starts at (26, 26). A larger
  // allocation moves the drawing to its centre without scaling it.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
    cairo_arc(cr, cx, cy, 48, 0, 2 * M_PI);
    palette::cream.setSource(cr);
    cairo_fill(cr);
    ui::drawIcon(cr, ui::icons::medal, cx - 22, cy - 22, 44, palette::gold);
    return true;
  }
};

// Justification centres the wrapped lines against each other, halign centres the label in the
// column; a label of several lines needs both. The same pointer comes back, so the call can wrap
// the label's creation.
Gtk::Label* centred(Gtk::Label* label) {
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_halign(Gtk::ALIGN_CENTER);
  return label;
}

// The facility and the text are taken by value, so the suspended coroutine owns them; the anchor
// is only borrowed from the page.
Task<void> shareQuietly(std::shared_ptr<ui::ShareFacility> facility, Gtk::Widget* anchor, std::string text) {
  try {
    auto shared = shareLink(std::move(facility), anchor, std::move(text));
    co_await shared;
  } catch (...) {
    // A failed share is not reported.
  }
}

}  // namespace

// The day count is a suffix tested for presence, not for value: no count leaves a complete phrase,
// while a count of 0 still prints "dalam 0 hari".
std::string khatamHeadline(std::int64_t cycleNumber, std::optional<std::int64_t> hari) {
  std::string text = "Khatam ke-" + std::to_string(cycleNumber);
  if (hari) text += " dalam " + std::to_string(*hari) + " hari";
  return text;
}

// The address comes last with nothing after it, so no punctuation can be taken for a part of the
// link.
std::string khatamShareText(std::int64_t cycleNumber, std::optional<std::int64_t> hari, const std::string& baseUrl) {
  std::string text = "Alhamdulillah, aku khatam Al-Qur'an ke-" + std::to_string(cycleNumber);
  if (hari) text += " dalam " + std::to_string(*hari) + " hari";
  return text + " lewat Ngaji Sendiri di Tadarima. " + baseUrl;
}

KhatamanScreen::KhatamanScreen(std::shared_ptr<ui::ShareFacility> share, std::int64_t cycleNumber,
                               std::optional<std::int64_t> hari)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), facility_(std::move(share)), cycleNumber_(cycleNumber), hari_(hari) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("", true), Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the column has to fit the width, which is what makes the long
  // prayer labels wrap.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(12);
  column->set_margin_bottom(32);
  scroll->add(*ui::readableWidth(column));
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  column->pack_start(*Gtk::make_managed<MedalEmblem>(), Gtk::PACK_SHRINK);
  auto* title = centred(ui::styledLabel("Alhamdulillah", tt.displaySmall, 0.5));
  title->set_margin_top(18);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  headline_ = centred(
      ui::styledLabel(khatamHeadline(cycleNumber_, hari_), tt.titleMedium.withColor(palette::gold), 0.5));
  headline_->set_margin_top(6);
  column->pack_start(*headline_, Gtk::PACK_SHRINK);

  auto* heading = ui::styledLabel("Doa khatmul Qur'an", tt.titleLarge);
  heading->set_margin_top(28);
  column->pack_start(*heading, Gtk::PACK_SHRINK);

  // A copy of the body style, so the changes below stay with this one label.
  TextStyle arabic = tt.bodyLarge;
  arabic.family = AppTheme::kArabicFamily;
  arabic.size = 22;
  arabic.lineHeight = 1.9;
  // GTK mirrors justification and xalign for a right-to-left label: "left" and 0 put the lines
  // against its right edge (JUSTIFY_RIGHT drew them at the left).
  prayer_ = ui::styledLabel(kDoa, arabic, 0);
  prayer_->set_direction(Gtk::TEXT_DIR_RTL);
  prayer_->set_justify(Gtk::JUSTIFY_LEFT);
  prayer_->set_line_wrap(true);
  prayer_->set_margin_top(12);
  column->pack_start(*prayer_, Gtk::PACK_SHRINK);

  transliteration_ = ui::styledLabel(kTransliteration, tt.bodyMedium.withColor(palette::muted));
  setItalic(*transliteration_);
  transliteration_->set_line_wrap(true);
  transliteration_->set_margin_top(12);
  column->pack_start(*transliteration_, Gtk::PACK_SHRINK);

  auto* meaning = ui::styledLabel(kMeaning, tt.bodyMedium);
  meaning->set_line_wrap(true);
  meaning->set_margin_top(12);
  column->pack_start(*meaning, Gtk::PACK_SHRINK);

  share_ = Gtk::make_managed<Gtk::Button>();
  share_->get_style_context()->add_class("td-outlined");
  auto* shareRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  shareRow->set_halign(Gtk::ALIGN_CENTER);
  shareRow->pack_start(*Gtk::make_managed<LucideShare>(18, palette::ink), Gtk::PACK_SHRINK);
  shareRow->pack_start(*ui::styledLabel("Bagikan kabar gembira", tt.labelLarge.withSize(15).withWeight(600)),
                       Gtk::PACK_SHRINK);
  share_->add(*shareRow);
  share_->set_margin_top(28);
  // The share sheet is anchored at the button itself.
  share_->signal_clicked().connect(
      [this] { spawn(shareQuietly(facility_, share_, khatamShareText(cycleNumber_, hari_, baseUrl())), "[ngaji]"); });
  column->pack_start(*share_, Gtk::PACK_SHRINK);

  // The label names the next cycle (after cycle 3, "Mulai khatam ke-4"), but the click only closes
  // the page; nothing is sent to the service.
  next_ = ui::filledButton("Mulai khatam ke-" + std::to_string(cycleNumber_ + 1));
  next_->set_margin_top(12);
  next_->signal_clicked().connect([this] {
    // Looked up at the click, because the page is not yet inside a navigator while it is being
    // constructed.
    if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  column->pack_start(*next_, Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace td
