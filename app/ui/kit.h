#pragma once
// The shared screen elements: a card of rows (TdGroup of TdRows), a section heading, a statistic
// tile, an initial avatar and a segmented switch, plus the card box and the tap tooltip they use.
// Each element draws its arguments and calls back on taps; none keeps state of its own. Texts are
// always set as plain text, never markup (they often come from the service or other users).
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/icons.h"
#include "ui/theme.h"

namespace td::ui {

// ---- Logic, without a display ----

// The upper-case first character of the name with surrounding white space removed; "?" when empty.
std::string initialLetter(const std::string& name);

struct RowColors {
  Color tile, icon, title;
};
// Without an accent: mint tile, green icon, ink title; with one: the accent at 12 % on the tile, the
// accent for icon and title.
RowColors rowColors(std::optional<Color> accent);

enum class RowEnd { none, chevron, trailing };
RowEnd rowEnd(bool hasTrailing, bool hasOnTap);

// The index of the item whose value equals `selected`, or -1.
template <typename T>
int segmentIndex(const std::vector<std::pair<T, std::string>>& items, const T& selected) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].first == selected) return static_cast<int>(i);
  return -1;
}

// ---- Widgets ----

// A label with a text role, holding plain text.
Gtk::Label* styledLabel(const std::string& text, const TextStyle& style, float xalign = 0);
// A label centred and wrapped over lines (empty states, messages).
Gtk::Label* centredText(const std::string& text, const TextStyle& style);
// A started spinner of `size`, centred where it is packed: what a screen shows while it loads.
Gtk::Spinner* centredSpinner(int size = 36);
// A column centred where it is packed, `icon` at its top: the start of an empty or message view (the
// caller packs its texts and buttons below).
Gtk::Box* iconColumn(const Icon& icon, int iconSize, int spacing = 12, Color iconColor = palette::faint);

// A box that paints a BoxDecoration behind its children and, when `clip` is set, clips them to its
// rounded shape (the border is painted over them again).
class CardBox : public Gtk::Box {
public:
  explicit CardBox(BoxDecoration decoration = AppTheme::cardDecoration(),
                   Gtk::Orientation orientation = Gtk::ORIENTATION_VERTICAL, bool clip = false);
  const BoxDecoration& decoration() const { return decoration_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  BoxDecoration decoration_;
  bool clip_;
};

// A tap on `target` shows `text` in a small popover (GTK 3 has no tap tooltips), and so does a hover
// (ui/hover_tooltip.h). Returns the event box that now holds `target` (managed); an empty text gives
// `target` back unchanged.
Gtk::Widget* withTapTooltip(Gtk::Widget* target, const std::string& text);
// The popover that withTapTooltip attached to `holder`, or nullptr.
Gtk::Popover* tapTooltipOf(Gtk::Widget* holder);

// A card of rows: children in one column, a divider indented 70 before every child but the first.
class TdGroup : public CardBox {
public:
  explicit TdGroup(std::vector<Gtk::Widget*> children = {});  // takes managed widgets
  void append(Gtk::Widget* child);
  std::size_t childCount() const { return count_; }
  std::vector<Gtk::Widget*> dividers() const;

private:
  std::size_t count_ = 0;
};

struct TdRowArgs {
  Icon icon;
  std::string title;
  std::optional<std::string> subtitle;
  std::function<void()> onTap;
  std::optional<Color> color;
  Gtk::Widget* trailing = nullptr;  // managed
};

// One row: icon tile, title and optional subtitle, and trailing element / chevron / nothing.
class TdRow : public Gtk::EventBox {
public:
  explicit TdRow(TdRowArgs args);
  RowEnd end() const { return end_; }
  bool tappable() const { return button_ != nullptr; }
  // Acts as a tap (what a click does); nothing for a row without onTap.
  void tap();
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label* subtitleLabel() { return subtitle_; }
  IconView& iconView() { return *icon_; }
  const RowColors& colors() const { return colors_; }
  Gtk::Widget* endWidget() { return endWidget_; }

private:
  std::function<void()> onTap_;
  RowColors colors_;
  RowEnd end_;
  Gtk::Button* button_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  IconView* icon_ = nullptr;
  Gtk::Widget* endWidget_ = nullptr;
};

// The rounded 40 × 40 tile behind a row's icon.
class IconTile : public Gtk::DrawingArea {
public:
  IconTile(Color fill, double size = 40, double radius = 12);
  Color fill() const { return fill_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  Color fill_;
  double radius_;
};

// A section title (title large at 20) with an optional small text at its end.
class TdSectionHead : public Gtk::Box {
public:
  explicit TdSectionHead(const std::string& title, std::optional<std::string> trailing = std::nullopt);
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label* trailingLabel() { return trailing_; }

private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* trailing_ = nullptr;
};

// A small card (radius 16) with a one-line value over a label.
class TdStatBox : public CardBox {
public:
  TdStatBox(const std::string& value, const std::string& label);
  Gtk::Label& valueLabel() { return *value_; }
  Gtk::Label& captionLabel() { return *label_; }

private:
  Gtk::Label* value_ = nullptr;
  Gtk::Label* label_ = nullptr;
};

// A circle with the initial of a name in Newsreader 600, gold, at 0.42 × size.
class TdInitialAvatar : public Gtk::DrawingArea {
public:
  TdInitialAvatar(const std::string& name, double size, std::optional<Color> background = std::nullopt);
  const std::string& letter() const { return letter_; }
  Color background() const { return background_; }
  double diameter() const { return size_; }
  // Draws the avatar at (x, y) (also for share images).
  void paint(cairo_t* cr, double x, double y) const;

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  std::string letter_;
  double size_;
  Color background_;
};

// The untyped half of TdSegmented: equal-width segments of labels, one marked selected.
class TdSegmentedBase : public Gtk::Box {
public:
  TdSegmentedBase(const std::vector<std::string>& labels, int selected, std::function<void(int)> onIndex);
  ~TdSegmentedBase() override;
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  std::size_t segmentCount() const { return buttons_.size(); }
  Gtk::Button& segment(std::size_t i) { return *buttons_.at(i); }

protected:
  // The bar and the selected segment's shadow are drawn here, under the segments: GTK blurs a
  // CSS box-shadow anew at every draw, through a shared image that waits on the X server.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;

private:
  // How far the change to the current selection has gone, 0 to 1 (eased).
  double shown() const;

  std::vector<std::string> labels_;
  std::vector<Gtk::Button*> buttons_;
  int selected_ = -1;
  // The segment selected before, whose shadow fades while the new one's grows.
  int previous_ = -1;
  gint64 changedAt_ = 0;
  guint tick_ = 0;
  std::function<void(int)> onIndex_;
};

// A segmented choice between labelled values. A tap calls onChanged with the segment's value (also
// for the selected one); the caller decides the new selection (setSelected).
template <typename T>
class TdSegmented : public TdSegmentedBase {
public:
  TdSegmented(std::vector<std::pair<T, std::string>> items, T selected, std::function<void(const T&)> onChanged)
      : TdSegmentedBase(labelsOf(items), segmentIndex(items, selected),
                        [this](int i) {
                          if (onChanged_) onChanged_(items_[static_cast<std::size_t>(i)].first);
                        }),
        items_(std::move(items)),
        onChanged_(std::move(onChanged)) {}
  void setSelected(const T& value) { setSelectedIndex(segmentIndex(items_, value)); }

private:
  static std::vector<std::string> labelsOf(const std::vector<std::pair<T, std::string>>& items) {
    std::vector<std::string> out;
    for (const auto& [v, label] : items) out.push_back(label);
    return out;
  }
  std::vector<std::pair<T, std::string>> items_;
  std::function<void(const T&)> onChanged_;
};

}  // namespace td::ui
