#include "share/share_screen.h"

#include "core/task.h"
#include "ui/kit.h"
#include "ui/theme.h"

namespace td {

ShareScreen::ShareScreen(ShareCardData data, std::optional<Future<ShareCardData>> dataFuture)
    : PlaceholderScreen("Bagikan recap", true), data_(std::move(data)) {
  card_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  body().pack_start(*card_, Gtk::PACK_SHRINK);
  rebuild();
  if (dataFuture && dataFuture->valid()) {
    spawn(
        [](ShareScreen* self, LiveToken::Weak alive, Future<ShareCardData> f) -> Task<void> {
          try {
            ShareCardData next = co_await f;
            if (!alive) co_return;
            self->data_ = std::move(next);
            self->rebuild();
          } catch (...) {
            // The card shown stays.
          }
        }(this, live_.weak(), *dataFuture),
        "[share]");
  }
}

void ShareScreen::rebuild() {
  for (auto* child : card_->get_children()) gtk_widget_destroy(child->gobj());
  const auto& t = AppTheme::textTheme();
  card_->pack_start(*ui::styledLabel(data_.value + " " + data_.unit, t.headlineMedium, 0.5), Gtk::PACK_SHRINK);
  for (const auto& [label, value] : data_.stats)
    card_->pack_start(*ui::styledLabel(label + ": " + value, t.bodyMedium, 0.5), Gtk::PACK_SHRINK);
  card_->show_all();
}

}  // namespace td
