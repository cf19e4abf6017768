// shareLink: the anchor it hands the share facility, and that the facility's outcome is its own.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/offscreenwindow.h>

#include "core/errors.h"
#include "share/share_link.h"
#include "support/fake_share.h"
#include "support/loop.h"

namespace td {
namespace {

using Call = test::FakeShareFacility::Call;

TEST(ShareLinkTest, AnchoredAtTheContextElseTheWindowCentreElseNowhere) {
  auto shares = std::make_shared<test::FakeShareFacility>();
  auto& facility = *shares;
  Gtk::OffscreenWindow win;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.set_size_request(400, 300);
  Gtk::Button shown("Bagikan"), hidden("Nanti");
  shown.set_margin_start(30);
  shown.set_margin_top(40);
  shown.set_halign(Gtk::ALIGN_START);
  shown.set_size_request(120, 44);
  box.pack_start(shown, Gtk::PACK_SHRINK);
  box.pack_start(hidden, Gtk::PACK_SHRINK);
  win.add(box);
  win.show();
  box.show();
  shown.show();  // `hidden` stays unshown, so it is never laid out
  // The anchor expected for `shown` is its place after layout, so the window must be laid out
  // before the first share.
  test::runUntil([&] { return shown.get_allocated_width() == 120; });

  Gtk::Button loose("Lepas");  // in no window
  const std::string text = "Ikut khatam bareng di grup ngaji Tadarima 📖\nhttp://127.0.0.1:8765/g/12";
  // Each share is awaited before the next starts, so calls[0] to calls[3] stand for shown, hidden,
  // loose and null, in that order.
  test::await(shareLink(shares, &shown, text));
  test::await(shareLink(shares, &hidden, text));
  test::await(shareLink(shares, &loose, text));
  test::await(shareLink(shares, nullptr, text));
  ASSERT_EQ(facility.calls.size(), 4u);
  for (const Call& c : facility.calls) {
    EXPECT_EQ(c.kind, test::FakeShareFacility::Kind::text);
    EXPECT_EQ(c.text, text);
  }
  // The position comes from the margins, 30 and 40, and the size from the request; ALIGN_START
  // keeps the button from filling the box's width.
  EXPECT_EQ(facility.calls[0].anchor, (ui::ShareRect{30, 40, 120, 44}));
  // The content is 400 × 300 with its centre at (200, 150); a 1 × 1 rectangle around that point
  // starts at 199.5 and 149.5.
  EXPECT_EQ(facility.calls[1].anchor, (ui::ShareRect{199.5, 149.5, 1, 1}));
  EXPECT_EQ(facility.calls[2].anchor, std::nullopt);
  EXPECT_EQ(facility.calls[3].anchor, std::nullopt);
  win.remove();
}

TEST(ShareLinkTest, WaitsForTheFacilityAndPassesItsFailureOn) {
  auto shares = std::make_shared<test::FakeShareFacility>();
  auto& facility = *shares;
  facility.holdCalls = true;
  auto shared = shareLink(shares, nullptr, "teks");
  test::drain();
  // drain has already run what was ready, so the task is pending because the facility holds its
  // call.
  EXPECT_FALSE(shared.done());
  EXPECT_TRUE(facility.release());
  EXPECT_TRUE(shared.done());

  facility.failNext = std::make_exception_ptr(Exception("tidak bisa"));
  EXPECT_THROW(test::await(shareLink(shares, nullptr, "teks")), Exception);
}

}  // namespace
}  // namespace td
