#pragma once
// ReadingScreen: the screen of one reading session. The app bar (page title, bookmark, legend),
// and a body that is the start error with "Coba lagi", the waiting view, or the pager of Mushaf
// pages over the bottom bar (microphone, progress, "Selesai"). The session itself is
// ReadingScreenState; this view draws it and does what it asks of its host.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <memory>

#include "mushaf/reading_state.h"
#include "mushaf/reading_widgets.h"
#include "ui/icons.h"

namespace td {

class ReadingScreen : public Gtk::Box, public ReadingHost {
public:
  // Tests replace the session's outside reach.
  ReadingScreen(const AppContext& context, ReadingArgs args, ReadingDeps deps = ReadingDeps::real());
  ~ReadingScreen() override;

  int pageStart() const { return state_->args().pageStart; }
  int pageEnd() const { return state_->args().pageEnd; }
  ReadingScreenState& state() { return *state_; }
  const ReadingScreenState& state() const { return *state_; }

  enum class Body { error, waiting, recording };
  Body body() const { return body_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& subtitleLabel() { return *subtitle_; }
  Gtk::Button* bookmarkButton() { return bookmark_->get_visible() ? bookmark_ : nullptr; }
  Gtk::Button* legendButton() { return legend_->get_visible() ? legend_ : nullptr; }
  Gtk::Button& backButton() { return *back_; }
  // Error view.
  Gtk::Label* errorLabel() { return errorText_; }
  Gtk::Button* retryButton() { return retry_; }
  // Recording view.
  ReadingPager* pager() { return pager_; }
  MicIndicator* micIndicator() { return mic_; }
  Gtk::Label* summaryLabel() { return summary_; }
  Gtk::Label* bannerLabel() { return banner_; }
  Gtk::Button* finishButton() { return finish_; }
  Gtk::Label* finishLabel() { return finishLabel_; }

  // ReadingHost.
  bool shown() const override { return built_ && !disposed_; }
  void rebuild() override;
  void showMessage(std::string text) override;
  void close() override;
  void replaceWithShare(ShareCardData data, Future<ShareCardData> fresher) override;
  Task<void> showTartilRecap(TartilRecap recap) override;
  void reportError(std::exception_ptr error) override;

  void showLegend();

private:
  void buildAppBar();
  void buildBody();
  void buildError();
  void buildWaiting();
  void buildRecording();
  void updateRecording();
  void updateAppBar();
  void watchWindow();
  void dispose();

  AppContext context_;
  std::unique_ptr<ReadingScreenState> state_;
  Body body_ = Body::waiting;
  bool built_ = false;
  bool disposed_ = false;
  bool everParented_ = false;

  Gtk::Button* back_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Button* bookmark_ = nullptr;
  Gtk::Button* legend_ = nullptr;
  ui::IconView* legendSparkle_ = nullptr;
  ReadingGlyph* legendPalette_ = nullptr;
  Gtk::Box* bodyBox_ = nullptr;
  Gtk::Widget* bodyChild_ = nullptr;

  Gtk::Label* errorText_ = nullptr;
  Gtk::Button* retry_ = nullptr;

  ReadingPager* pager_ = nullptr;
  MicIndicator* mic_ = nullptr;
  Gtk::Label* summary_ = nullptr;
  Gtk::Label* banner_ = nullptr;
  Gtk::Button* finish_ = nullptr;
  Gtk::Label* finishLabel_ = nullptr;
  ReadingGlyph* finishIcon_ = nullptr;
  Gtk::Spinner* finishSpinner_ = nullptr;
  Subscription levelSub_, voicedSub_;
  SessionRecorder* watchedRecorder_ = nullptr;

  sigc::connection windowState_, windowDelete_;
};

}  // namespace td
