#pragma once
// The home tab's personal reading card. A stand-in for now: a card with its title.
#include <functional>
#include <string>

#include "api/models/personal.h"
#include "auth/auth.h"
#include "ui/kit.h"

namespace td {

class NgajiCard : public ui::CardBox {
public:
  NgajiCard(Auth auth, api::NgajiSendiri ngaji, std::function<void()> onChanged);
  std::string title() const { return "Ngaji Sendiri"; }

private:
  Auth auth_;
  api::NgajiSendiri ngaji_;
  std::function<void()> onChanged_;
};

}  // namespace td
