#pragma once
// The small elements of the group screens: the busy layer over a screen, the overlapping reader
// avatars of a task, the thin progress bars and the small avatar of a photo or an initial.
#include <gtkmm/container.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/theme.h"

namespace td {

// ---- Logic, without a display ----

// One reader of a task as the avatars show it.
struct ClaimerPerson {
  std::optional<std::string> color;
  std::string name;
  std::optional<std::string> photo;
};

// The measures of a reader stack of size s (the avatar's radius plus one).
struct ClaimerStackGeometry {
  std::size_t shown = 0;  // at most three
  double diameter = 0;    // D = 2s + 4, gap and ring included
  double step = 0;        // 0.62 × D between the left edges of two avatars
  double width = 0;       // (shown − 1) × step + D, 0 without people
  double height = 0;
};
ClaimerStackGeometry claimerStackGeometry(std::size_t people, double size);

// Green from 70 % on, amber below (and for a value that is not a number).
Color khatamBarColor(double percent);
// percent / 100 limited to 0..1 (0 for a value that is not a number).
double khatamBarFill(double percent);

// ---- Widgets ----

// Empties `box` now and destroys its old children on idle: a rebuild may start inside a handler of
// one of them (a tap that changes what the box shows).
void clearLater(Gtk::Container& box);

// A thin rounded bar filled to `fraction` (0..1) on the sand track.
class ThinBar : public Gtk::DrawingArea {
public:
  ThinBar(double fraction, Color color, int height = 6);
  double fraction() const { return fraction_; }
  Color color() const { return color_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double fraction_;
  Color color_;
};

// The khatam progress of a group: a ThinBar in a column of its own height, aligned to the start.
Gtk::Widget* khatamMiniBar(double percent);

// A circle of `radius`: the photo when there is one (a network image), else the name's initial on
// light sand. Managed.
Gtk::Widget* groupMiniAvatar(const std::optional<std::string>& photoUrl, const std::string& name, double radius);

// Up to three readers as overlapping circles, each ringed in the reader's colour; no space at all
// without readers.
class ClaimerStack : public Gtk::Fixed {
public:
  ClaimerStack(std::vector<ClaimerPerson> people, double size);
  const ClaimerStackGeometry& geometry() const { return geometry_; }
  // The rings drawn, in order (for tests).
  std::vector<Color> ringColors() const;

private:
  ClaimerStackGeometry geometry_;
  std::vector<ClaimerPerson> people_;
};

// The dimmed layer over a screen while an action runs: ink at 14 % with a spinner and, with a label,
// a small card holding it. Hidden (and taking no input) while not busy.
class BusyOverlay : public Gtk::EventBox {
public:
  BusyOverlay();
  void set(bool busy, const std::optional<std::string>& label);
  bool busy() const { return busy_; }
  // The label card's text, or nullptr while none is shown.
  Gtk::Label* labelShown() { return busy_ && label_->get_parent()->get_visible() ? label_ : nullptr; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  bool busy_ = false;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Label* label_ = nullptr;
};

}  // namespace td
