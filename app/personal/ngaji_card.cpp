#include "personal/ngaji_card.h"

#include "ui/theme.h"

namespace td {

NgajiCard::NgajiCard(Auth auth, api::NgajiSendiri ngaji, std::function<void()> onChanged)
    : auth_(std::move(auth)), ngaji_(std::move(ngaji)), onChanged_(std::move(onChanged)) {
  auto* label = ui::styledLabel(title(), AppTheme::textTheme().titleMedium);
  label->set_margin_start(20);
  label->set_margin_end(20);
  label->set_margin_top(20);
  label->set_margin_bottom(20);
  pack_start(*label, Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace td
