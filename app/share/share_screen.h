#pragma once
// Stand-in for the share-card composer until it lands: shows the card it was given and takes the
// card of `dataFuture` when that arrives while the screen is open.
#include <gtkmm/box.h>

#include <optional>

#include "core/completer.h"
#include "core/liveness.h"
#include "share/share_card.h"
#include "ui/placeholder_screen.h"

namespace td {

class ShareScreen : public PlaceholderScreen {
public:
  ShareScreen(ShareCardData data, std::optional<Future<ShareCardData>> dataFuture = std::nullopt);
  const ShareCardData& data() const { return data_; }

private:
  void rebuild();

  ShareCardData data_;
  Gtk::Box* card_ = nullptr;
  LiveToken live_;
};

}  // namespace td
