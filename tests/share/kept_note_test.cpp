// The share card of a reading kept on this device to be sent later says so beside the card.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "mushaf/reading_state.h"
#include "share/share_screen.h"
#include "share_env.h"

namespace td {
namespace {

// The visible labels under `w` that read `text`.
int shownLabels(Gtk::Widget& w, const std::string& text) {
  int n = 0;
  if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && label->get_text() == text && label->is_visible()) ++n;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children()) n += shownLabels(*child, text);
  return n;
}

class KeptNoteTest : public test::ShareFilesTest {};

TEST_F(KeptNoteTest, TheFresherCardSaysWhenTheReadingIsKeptToBeSentLater) {
  const std::string note = ReadingScreenState::kKeptNote;
  test::ScreenHost host({.offscreen = true});
  Completer<ShareCardData> fresher;
  auto* screen = host.open<ShareScreen>(
      [&] { return std::make_unique<ShareScreen>(facility, test::sessionCard(), fresher.future()); });
  host.settle();
  EXPECT_EQ(shownLabels(*screen, note), 0);
  ShareCardData kept = test::sessionCard();
  kept.note = note;
  fresher.complete(kept);
  host.settle();
  EXPECT_EQ(shownLabels(*screen, note), 1);
}

}  // namespace
}  // namespace td
