#pragma once
// Sharing a plain text (a link to a group or task, the khatam celebration) through the share facility.
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

#include "core/task.h"
#include "ui/share_facility.h"

namespace td {

// Anchor: `context`'s allocation in window coordinates when it has been laid out, else a 1 × 1
// rectangle at the window's centre, else none; then facility->shareText. Failures propagate.
Task<void> shareLink(std::shared_ptr<ui::ShareFacility> facility, Gtk::Widget* context, std::string text);
// The anchor shareLink uses.
std::optional<ui::ShareRect> shareAnchor(Gtk::Widget* context);

}  // namespace td
