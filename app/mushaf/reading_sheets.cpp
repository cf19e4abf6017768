/*
 * Builds the content of two bottom sheets and returns each as a route for the caller to push. The
 * widget tree is made inside the route's builder, which may run after these functions have
 * returned, so the builders hold their data by value. The legend only displays its entries; the
 * recap adds two buttons that both pop the navigator, which ends the sheet.
 */
#include "mushaf/reading_sheets.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "ui/buttons.h"
#include "ui/hover_tooltip.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/overlays.h"

namespace td {

namespace {

constexpr Color kSparkleGold{0xFF9A6B00};
constexpr Color kRed{0xFFA33A2A};

// A filled circle in one colour, with a radius of 6 to fit the requested 12 by 12 pixels. If it is
// allocated more room, the circle keeps its size and stays centred.
class Dot : public Gtk::DrawingArea {
public:
  explicit Dot(Color c) : c_(c) {
    // Without a window of its own the area draws straight onto its parent, so the sheet's
    // background shows around the circle.
    set_has_window(false);
    set_size_request(12, 12);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->set_source_rgba(c_.r(), c_.g(), c_.b(), c_.a());
    cr->arc(w / 2, h / 2, 6, 0, 2 * M_PI);
    cr->fill();
    return true;
  }

private:
  Color c_;
};

Gtk::Widget* legendItem(Color colour, const std::string& label) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* dot = Gtk::make_managed<Dot>(colour);
  dot->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*dot, Gtk::PACK_SHRINK);
  row->pack_start(*ui::styledLabel(label, AppTheme::textTheme().bodyMedium), Gtk::PACK_SHRINK);
  return row;
}

}  // namespace

ui::OverlayRoute<> legendRoute(std::vector<std::pair<Color, std::string>> items) {
  // `items` is copied into the builder because the parameter ends with this call. The widgets are
  // managed, so the containers they are added to free them.
  return ui::sheetRoute<>([items](ui::Navigator&) {
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_column_spacing(16);
    flow->set_row_spacing(10);
    // Up to six entries share a row; fewer do when their labels are too wide for it.
    flow->set_max_children_per_line(6);
    flow->set_margin_start(20);
    flow->set_margin_end(20);
    flow->set_margin_bottom(20);
    for (const auto& [c, label] : items) flow->add(*legendItem(c, label));
    // Asks for a width of 520 and leaves the height to the number of rows.
    flow->set_size_request(520, -1);
    return ui::sheetWidget(flow, std::string("Arti warna"));
  });
}

ui::OverlayRoute<> tartilRecapRoute(TartilRecap recap) {
  return ui::sheetRoute<>(
      [recap](ui::Navigator& nav) {
        const auto tt = AppTheme::textTheme();
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
        column->set_margin_start(20);
        column->set_margin_end(20);
        column->set_margin_bottom(20);
        column->set_size_request(520, -1);

        auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        head->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::sparkle, 22, kSparkleGold), Gtk::PACK_SHRINK);
        head->pack_start(*ui::styledLabel("Mode Tartil", tt.titleMedium), Gtk::PACK_EXPAND_WIDGET);
        head->pack_start(*ui::styledLabel(std::to_string(recap.scorePercent) + "%",
                                          tt.titleMedium.withColor(kSparkleGold)),
                         Gtk::PACK_SHRINK);
        auto* close = ui::iconButton(ui::icons::close, 20);
        close->set_relief(Gtk::RELIEF_NONE);
        ui::setHoverTooltip(*close, "Tutup");
        close->set_name("tartil-close");
        close->signal_clicked().connect([&nav] { nav.pop(); });
        head->pack_start(*close, Gtk::PACK_SHRINK);
        column->pack_start(*head, Gtk::PACK_SHRINK);

        // Reads, for example, "7 dari 9 kaidah sudah tepat." when 7 of 9 were met.
        column->pack_start(*ui::styledLabel(std::to_string(recap.ok) + " dari " + std::to_string(recap.total) +
                                                " kaidah sudah tepat.",
                                            tt.bodySmall),
                           Gtk::PACK_SHRINK);
        column->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

        auto* rules = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
        for (const auto& r : recap.rules) {
          auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
          row->set_name("tartil-rule");
          row->pack_start(*ui::styledLabel(r.name, tt.bodyMedium), Gtk::PACK_EXPAND_WIDGET);
          // Gold needs every occurrence of the rule to be right: 4/4 is gold and 3/4 is red. A
          // rule with 0/0 counts as equal and is gold too.
          const Color c = r.ok == r.total ? kSparkleGold : kRed;
          row->pack_start(*ui::styledLabel(std::to_string(r.ok) + "/" + std::to_string(r.total),
                                           tt.bodyMedium.withWeight(700).withColor(c)),
                          Gtk::PACK_SHRINK);
          rules->pack_start(*row, Gtk::PACK_SHRINK);
        }
        auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
        // The list takes its natural height up to 280 pixels and scrolls vertically beyond that,
        // so a long list cannot push the note and the "Lanjut" button away. It never scrolls
        // sideways; the width must hold the rows.
        scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll->set_propagate_natural_height(true);
        scroll->set_max_content_height(280);
        scroll->add(*rules);
        column->pack_start(*scroll, Gtk::PACK_SHRINK);

        auto* note = ui::styledLabel("Penilaian ini alat bantu latihan, bukan pengganti talaqqi dengan guru.",
                                     tt.bodySmall.withColor(palette::muted));
        note->set_line_wrap(true);
        // Setting a new attribute list replaces the old one, so the label's own size and colour
        // are copied first and the italic style is added to the copy. An attribute without a range
        // covers the whole text. The label keeps its own reference, so the copy is released here;
        // a label without attributes stays as it is.
        if (PangoAttrList* own = gtk_label_get_attributes(note->gobj())) {
          PangoAttrList* attrs = pango_attr_list_copy(own);
          pango_attr_list_insert(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC));
          gtk_label_set_attributes(note->gobj(), attrs);
          pango_attr_list_unref(attrs);
        }
        column->pack_start(*note, Gtk::PACK_SHRINK);

        auto* next = ui::filledButton("Lanjut");
        next->set_name("tartil-next");
        ui::markButton(*next, ui::KeyMark::cancel);
        next->signal_clicked().connect([&nav] { nav.pop(); });
        column->pack_start(*next, Gtk::PACK_SHRINK);
        // No sheet title is passed, since the column's first row already carries the heading and
        // the close button.
        return ui::sheetWidget(column, std::nullopt, 640);
      },
      /*dismissible=*/false);
}

}  // namespace td
