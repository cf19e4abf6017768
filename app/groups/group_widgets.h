#pragma once
// The small elements of the group screens: the overlapping reader avatars of a task, the khatam
// bar and the small avatar of a photo or an initial.
#include <gtkmm/drawingarea.h>
#include <gtkmm/fixed.h>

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

}  // namespace td
