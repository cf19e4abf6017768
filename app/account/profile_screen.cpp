/*
 * Shows the signed-in user's profile as a GTK stack of three pages (spinner, error text, content)
 * and supplies the dialogs the account logic asks for. ProfileScreenState holds the data and
 * decides what happens: a click spawns one of its coroutines, which calls back through ProfileHost
 * for a dialog, awaits the answer and asks for a rebuild(). A load discards the built content so
 * that it is made anew from the state, while a change of the busy flag alone only toggles widgets
 * already there. Dialogs hang on the navigator found above this widget; without one they answer as
 * if closed.
 */
#include "account/profile_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "account/account_confirm.h"
#include "account/account_dialogs.h"
#include "account/account_widgets.h"
#include "account/auth_elements.h"
#include "account/form_text.h"
#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "mushaf/engine_setup_screen.h"
#include "ui/busy_overlay.h"
#include "ui/buttons.h"
#include "ui/crop_dialog.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

// The small camera disc on the avatar's edge.
class CameraBadge : public Gtk::DrawingArea {
public:
  // Without a GDK window of its own the badge paints on its parent's surface, so what lies beneath
  // shows around the disc.
  CameraBadge() {
    set_has_window(false);
    set_size_request(30, 30);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    // Two discs share the centre (15, 15): radius 15 fills the 30 px widget in the page colour,
    // radius 13 goes over it in green, which leaves a 2 px ring. The 16 px icon starts at 7 and
    // ends at 23, so it is centred to within half a pixel or so.
    cairo_arc(cr, 15, 15, 15, 0, 2 * M_PI);
    palette::page.setSource(cr);
    cairo_fill(cr);
    cairo_arc(cr, 15, 15, 13, 0, 2 * M_PI);
    palette::green.setSource(cr);
    cairo_fill(cr);
    ui::drawIcon(cr, ui::icons::camera, 7, 7, 16, palette::white);
    return true;
  }
};

Gtk::Widget* centredSpinner() {
  auto* spinner = ui::centredSpinner();
  return spinner;
}

// The list entry of the photo menu.
Gtk::Button* sheetEntry(const ui::Icon& icon, const std::string& text, Color color) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  b->get_style_context()->add_class("td-row");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  row->pack_start(*Gtk::make_managed<ui::IconView>(icon, 22, color), Gtk::PACK_SHRINK);
  row->pack_start(*ui::styledLabel(text, AppTheme::textTheme().bodyLarge.withColor(color)), Gtk::PACK_EXPAND_WIDGET);
  b->add(*row);
  return b;
}

}  // namespace

// Builds the three pages first and creates the state last, because load() calls back into
// rebuild(), which needs views_, error_ and column_ in place.
ProfileScreen::ProfileScreen(Auth auth, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), auth_(auth) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Profil", true), Gtk::PACK_SHRINK);
  views_.add(*centredSpinner(), "loading");
  error_ = ui::centredText("", AppTheme::textTheme().bodyMedium);
  error_->set_margin_start(24);
  error_->set_margin_end(24);
  views_.add(*error_, "error");

  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling: the column has to fit the window's width, and only its height may
  // overflow.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->set_margin_start(20);
  column_->set_margin_end(20);
  column_->set_margin_top(12);
  column_->set_margin_bottom(32);
  scroll->add(*ui::readableWidth(column_));
  layers->add(*scroll);
  // Laid over the scroller rather than inside the column, so it keeps its place while the content
  // scrolls and survives buildContent(), which empties only the column.
  overlay_ = Gtk::make_managed<ui::BusyOverlay>();
  layers->add_overlay(*overlay_);
  views_.add(*layers, "content");
  views_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  // A GtkStack switches only to a child that is itself visible, so everything is shown before the
  // first page is chosen below.
  show_all();

  // auth_ already holds a copy for the dialogs, so the parameter can be moved on to the state. The
  // state keeps a reference to this screen as its host and is owned by it, so it never outlives
  // the host.
  state_ = std::make_unique<ProfileScreenState>(std::move(auth), std::move(onLogout), static_cast<ProfileHost&>(*this));
  views_.set_visible_child("loading");
  spawn(state_->load(), "[profile]");
}

// Killed before the members go, so that shown() and the weak tokens handed to the confirm dialogs
// report the screen as gone from here on.
ProfileScreen::~ProfileScreen() { live_.kill(); }

bool ProfileScreen::shown() const { return live_.alive(); }

// The lookup wants a non-const widget, hence the cast; nothing is changed here. The result may be
// null, and each caller tests it.
ui::Navigator* ProfileScreen::navigator() const { return ui::Navigator::of(const_cast<ProfileScreen&>(*this)); }

// Answers from the page on display rather than from state_->loading(), so it tells what the user
// sees.
bool ProfileScreen::spinnerShown() const { return views_.get_visible_child_name() == "loading"; }

Gtk::Label* ProfileScreen::errorLabel() { return views_.get_visible_child_name() == "error" ? error_ : nullptr; }

// Null when the profile has no such row, as with the password while no e-mail is set. The pointer
// leads into rows_ and is void after the next buildContent().
const ProfileScreen::RowView* ProfileScreen::rowFor(ProfileChange change) const {
  for (const auto& r : rows_)
    if (r.change == change) return &r;
  return nullptr;
}

// Picks the page from the state, loading before error before content. The state calls it after
// each change it wants drawn.
void ProfileScreen::rebuild() {
  const auto& s = *state_;
  if (s.loading()) {
    views_.set_visible_child("loading");
    // The profile is being read again, so the widgets built from the old one must not be reused:
    // the next pass that reaches the content builds it anew.
    contentBuilt_ = false;
    return;
  }
  if (s.error()) {
    error_->set_text(stripExceptionPrefix(*s.error()));
    views_.set_visible_child("error");
    return;
  }
  // A rebuild caused by the busy flag finds the content built and keeps its widgets; only
  // refreshBusy() then has work to do.
  if (!contentBuilt_) buildContent();
  views_.set_visible_child("content");
  refreshBusy();
  // Comes last because the row that held the focus may have been replaced just above and is found
  // again by its key.
  focusKeeper_.restore();
}

// Locks the rows and the delete link while a change runs. The avatar is not disabled here, but
// photoMenu() in the state returns at once while busy; signing out stays possible throughout.
void ProfileScreen::refreshBusy() {
  const bool busy = state_->busy();
  overlay_->set(busy, std::nullopt);
  for (const auto& r : rows_) {
    r.row->set_sensitive(!busy);
    r.edit->set_sensitive(!busy);
  }
  if (delete_) delete_->set_sensitive(!busy);
}

// Fills the column from the state as it is now. The raw pointers kept in the members are replaced
// on each run, so a pointer taken from an accessor before a reload must not be used after it.
void ProfileScreen::buildContent() {
  const TextTheme tt = AppTheme::textTheme();
  ui::clearLater(*column_);
  // The old entries point at widgets of the previous build, so they go together with the column's
  // children.
  rows_.clear();
  const auto& s = *state_;

  // The avatar, with a clear button over it that takes the taps.
  auto* avatar = Gtk::make_managed<Gtk::Overlay>();
  avatar->set_halign(Gtk::ALIGN_CENTER);
  auto* picture = Gtk::make_managed<Gtk::Fixed>();
  // Sized to hold both parts: the 88 px avatar at x = 4 ends at 92, leaving 4 px on either side,
  // and the 30 px badge at (66, 62) ends at (96, 92), the lower right corner.
  picture->set_size_request(96, 92);
  avatarPicture_ = photoAvatar(s.photoUrl(), s.name(), 88, palette::sand);
  picture->put(*avatarPicture_, 4, 0);
  picture->put(*Gtk::make_managed<CameraBadge>(), 66, 62);
  avatar->add(*picture);
  avatar_ = Gtk::make_managed<Gtk::Button>();
  avatar_->set_relief(Gtk::RELIEF_NONE);
  avatar_->get_style_context()->add_class("td-icon-button");
  avatar_->set_tooltip_text("Ganti foto");
  // The button has neither text nor icon, so without this name a screen reader would have nothing
  // to read out.
  ui::setAccessibleName(*avatar_, "Ganti foto");
  avatar_->signal_clicked().connect([this] { spawn(state_->photoMenu(), "[profile]"); });
  avatar->add_overlay(*avatar_);
  column_->pack_start(*avatar, Gtk::PACK_SHRINK);

  name_ = ui::centredText(s.name(), tt.headlineSmall);
  name_->set_margin_top(12);
  name_->set_margin_bottom(20);
  column_->pack_start(*name_, Gtk::PACK_SHRINK);

  auto* card = Gtk::make_managed<ui::TdGroup>();
  for (const auto& r : s.rows()) {
    RowView view{r.change};
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    view.row = Gtk::make_managed<Gtk::Button>();
    view.row->set_relief(Gtk::RELIEF_NONE);
    view.row->get_style_context()->add_class("td-row");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    content->set_margin_start(16);
    content->set_margin_top(12);
    content->set_margin_bottom(12);
    auto* icon = Gtk::make_managed<ui::IconView>(r.icon, 22, palette::green);
    icon->set_valign(Gtk::ALIGN_CENTER);
    content->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    view.label = ui::styledLabel(r.label, tt.bodySmall);
    text->pack_start(*view.label, Gtk::PACK_SHRINK);
    view.value = ui::styledLabel(r.value, tt.bodyLarge.withSize(15).withWeight(600));
    // A long address or the notice about a pending claim is cut with an ellipsis on one line
    // instead of widening the window.
    view.value->set_ellipsize(Pango::ELLIPSIZE_END);
    view.value->set_single_line_mode(true);
    text->pack_start(*view.value, Gtk::PACK_SHRINK);
    content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    view.row->add(*content);
    // Keyed by the label, which stays the same when the row's widget is replaced, so the focus can
    // return to the same row after a reload.
    ui::setFocusKey(*view.row, r.label);
    line->pack_start(*view.row, Gtk::PACK_EXPAND_WIDGET);
    view.edit = ui::textButton("Ubah");
    view.edit->set_valign(Gtk::ALIGN_CENTER);
    view.edit->set_margin_end(8);
    // Four buttons read "Ubah": a screen reader tells them apart by the row.
    ui::setAccessibleName(*view.edit, "Ubah " + r.label);
    line->pack_start(*view.edit, Gtk::PACK_SHRINK);
    // Copied out because r refers to a temporary list that ends with the loop, while the handlers
    // run much later. The row and its "Ubah" button share one action.
    const ProfileChange which = r.change;
    auto run = [this, which] { spawn(state_->change(which), "[profile]"); };
    view.row->signal_clicked().connect(run);
    view.edit->signal_clicked().connect(run);
    card->append(line);
    rows_.push_back(view);
  }
  column_->pack_start(*card, Gtk::PACK_SHRINK);

  const Color red = AppTheme::scheme().error;
  logout_ = Gtk::make_managed<Gtk::Button>();
  logout_->get_style_context()->add_class("td-outlined");
  {
    auto css = Gtk::CssProvider::create();
    // The provider is attached to this button's own style context, so no other outlined button
    // turns red. Its priority is one above the application level (600 + 1 = 601) and therefore
    // wins over a border colour set at that level.
    css->load_from_data("button { border-color: " + red.withOpacity(0.5).css() + "; }");
    logout_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  auto* logoutContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  logoutContent->set_halign(Gtk::ALIGN_CENTER);
  logoutContent->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::logout, 20, red), Gtk::PACK_SHRINK);
  logoutContent->pack_start(*ui::styledLabel("Keluar", tt.labelLarge.withColor(red)), Gtk::PACK_SHRINK);
  logout_->add(*logoutContent);
  logout_->set_margin_top(24);
  logout_->signal_clicked().connect([this] { spawn(state_->logout(), "[profile]"); });
  column_->pack_start(*logout_, Gtk::PACK_SHRINK);

  delete_ = underlinedLink("Hapus akun & semua data");
  delete_->set_margin_top(12);
  delete_->signal_clicked().connect([this] { spawn(state_->deleteAccount(), "[profile]"); });
  column_->pack_start(*delete_, Gtk::PACK_SHRINK);

  footer_ = Gtk::make_managed<Gtk::Button>();
  footer_->set_relief(Gtk::RELIEF_NONE);
  footer_->get_style_context()->add_class("td-text");
  footer_->add(*ui::styledLabel("Tadarima", tt.bodySmall.withColor(palette::faint), 0.5));
  footer_->set_halign(Gtk::ALIGN_CENTER);
  footer_->set_margin_top(24);
  // Each click only counts; the state decides when the count is reached.
  footer_->signal_clicked().connect([this] { state_->onSecretTap(); });
  column_->pack_start(*footer_, Gtk::PACK_SHRINK);

  // GTK 3 widgets start hidden, and the constructor's show_all() ran before these existed.
  column_->show_all();
  contentBuilt_ = true;
}

// ---- Host ----

void ProfileScreen::showMessage(std::string text) {
  // Without a navigator there is nowhere to show the text, and it is dropped.
  if (auto* nav = navigator()) ui::showSnackBar(*nav, text);
}

// Each entry pops the sheet with its own word, "pick" or "remove", which photoMenu() in the state
// compares literally: change both sides together.
Task<std::optional<std::string>> ProfileScreen::photoMenu(bool canRemove) {
  ui::Navigator* nav = navigator();
  if (!nav) co_return std::nullopt;
  // There is no camera to take a photo with on the desktop: the menu picks a file or removes.
  auto route = ui::sheetRoute<std::string>([canRemove](ui::Navigator& n) {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* pick = sheetEntry(ui::Icon{"image"}, "Pilih dari galeri", palette::ink);
    pick->signal_clicked().connect([&n] { n.pop(std::string("pick")); });
    content->pack_start(*pick, Gtk::PACK_SHRINK);
    if (canRemove) {
      auto* remove = sheetEntry(ui::icons::trash, "Hapus foto", AppTheme::scheme().error);
      remove->signal_clicked().connect([&n] { n.pop(std::string("remove")); });
      content->pack_start(*remove, Gtk::PACK_SHRINK);
    }
    return ui::sheetWidget(content);
  });
  auto shown = nav->push(std::move(route));
  co_return co_await shown;
}

Task<std::optional<ui::PickedImage>> ProfileScreen::crop(ui::PickedImage image) {
  ui::Navigator* nav = navigator();
  if (!nav) co_return std::nullopt;
  // The size and quality limits equal those pickPhoto() in the state uses for picking the file;
  // keep the two in step.
  auto cropping = ui::showCropDialog(*nav, std::move(image), 1.0, "Sesuaikan foto",
                                     ui::ImagePickOptions{.maxWidth = 1400, .quality = 92});
  co_return co_await cropping;
}

Task<std::optional<std::string>> ProfileScreen::askName(std::string current) {
  ui::Navigator* nav = navigator();
  if (!nav) co_return std::nullopt;
  // The return type is spelled out because the body returns a unique_ptr to a Gtk::Box; deduced,
  // the lambda would yield that type instead of the widget pointer.
  auto route = ui::dialogRoute<std::string>([current](ui::Navigator& n) -> std::unique_ptr<Gtk::Widget> {
    const TextTheme tt = AppTheme::textTheme();
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    box->get_style_context()->add_class("td-dialog");
    box->set_size_request(400, -1);
    box->pack_start(*ui::styledLabel("Ganti nama", tt.headlineSmall), Gtk::PACK_SHRINK);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    styleAuthInput(*entry, "", ui::icons::person);
    entry->set_text(current);
    entry->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
    focusWhenShown(*entry);
    entry->set_name("td-name-entry");
    auto* field = Gtk::make_managed<AuthField>("Nama", entry);
    field->set_margin_bottom(0);
    box->pack_start(*field, Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_END);
    auto* cancel = ui::textButton("Batal");
    ui::markButton(*cancel, ui::KeyMark::cancel);
    cancel->signal_clicked().connect([&n] { n.pop(); });
    auto* save = ui::filledButton("Simpan");
    // The text is trimmed before it is handed back, so " Ali " arrives as "Ali" and blanks alone
    // as an empty string, which editName() ignores. "Batal" pops without a value instead.
    save->signal_clicked().connect([&n, entry] { n.pop(trimText(entry->get_text().raw())); });
    ui::submitOnReturn(*entry, *save);
    row->pack_start(*cancel, Gtk::PACK_SHRINK);
    row->pack_start(*save, Gtk::PACK_SHRINK);
    box->pack_start(*row, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  });
  auto shown = nav->push(std::move(route));
  co_return co_await shown;
}

Task<std::optional<std::string>> ProfileScreen::phoneDialog(bool wa) {
  ui::Navigator* nav = navigator();
  if (!nav) co_return std::nullopt;
  if (wa) {
    auto shown = showPhoneChangeDialog(*nav, auth_);
    co_return co_await shown;
  }
  auto shown = showPhoneSetDialog(*nav, auth_);
  co_return co_await shown;
}

Task<bool> ProfileScreen::askEmailCode() {
  ui::Navigator* nav = navigator();
  if (!nav) co_return false;
  auto asked = ui::showChoiceDialog<bool>(*nav, "Ganti email",
                                          "Ketik email lalu masukkan kode yang kami kirim ke sana.",
                                          {{ui::DialogAction{"Batal"}, false},
                                           {ui::DialogAction{"Pakai kode email"}, true}});
  const auto answer = co_await asked;
  // True only for the second button: both "Batal" (false) and a dialog closed without a choice (no
  // value) compare unequal to true.
  co_return answer == true;
}

Task<std::optional<std::string>> ProfileScreen::emailDialog() {
  ui::Navigator* nav = navigator();
  if (!nav) co_return std::nullopt;
  auto shown = showEmailAttachDialog(*nav, auth_);
  co_return co_await shown;
}

// No value and false are both possible answers; changePassword() in the state goes on only with
// true.
Task<std::optional<bool>> ProfileScreen::passwordDialog(bool hasPassword) {
  ui::Navigator* nav = navigator();
  if (!nav) co_return std::nullopt;
  auto shown = showPasswordDialog(*nav, auth_, hasPassword);
  co_return co_await shown;
}

Task<void> ProfileScreen::claimAlert() {
  ui::Navigator* nav = navigator();
  if (!nav) co_return;
  auto shown = showClaimPendingDialog(*nav);
  co_await shown;
}

// The td:: prefix is needed: inside the class the member's name hides the free function. The weak
// token lets the code behind the question tell whether this screen still exists once the user has
// answered.
Task<void> ProfileScreen::confirmLogout(std::function<void()> onLogout) {
  auto asked = td::confirmLogout(ScreenContext{this, live_.weak()}, std::move(onLogout));
  co_await asked;
}

Task<void> ProfileScreen::confirmDeleteAccount(std::function<void()> onLogout) {
  auto asked = td::confirmDeleteAccount(ScreenContext{this, live_.weak()}, auth_, std::move(onLogout));
  co_await asked;
}

void ProfileScreen::openEngineSetup() {
  ui::Navigator* nav = navigator();
  if (!nav) return;
  // Spawned rather than awaited, so the caller returns at once and this screen stays as it is
  // beneath the new page.
  spawn(nav->push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<EngineSetupScreen>(); })),
        "[profile]");
}

}  // namespace td
