/*
 * Builds the sign-in form once and then keeps its widgets in step with state_, which holds the
 * inputs, the page flags and the requests. Typing and clicks go down into the state; the state
 * comes back through the LoginHost overrides, where rebuild() reads it and sets visibility,
 * sensitivity and texts without creating widgets. The e-mail, phone and code pages share one
 * column, and one of them is visible at a time. build() has to run before the first rebuild(),
 * which uses the pointers it fills. Registration and password reset are pushed on the navigator
 * and answer through an awaited task.
 */
#include "account/login_screen.h"

#include <gdk/gdk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "account/auth_elements.h"
#include "account/forgot_password_screen.h"
#include "account/register_screen.h"
#include "api/profile.h"
#include "core/errors.h"
#include "net/net.h"
#include "ui/app_icon.h"
#include "ui/buttons.h"
#include "ui/entry_hint.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/url_opener.h"

namespace td {

namespace {

// The WhatsApp mark, 28 × 28.
class WhatsappGlyph : public Gtk::DrawingArea {
public:
  WhatsappGlyph() : picture_(ui::AssetPicture::load("assets/brand/whatsapp.svg")) {
    set_has_window(false);  // inside its button: no window to take the button's presses
    set_size_request(28, 28);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // A picture that tests false is skipped and the area stays blank; the button around it still
    // has its tooltip and accessible name.
    if (picture_) picture_.drawFit(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height());
    return true;
  }

private:
  ui::AssetPicture picture_;
};

// Shared set-up of the e-mail, password and phone entries. It takes the primary icon for
// decoration and leaves the secondary one free for the eye and the arrow, which is why the
// icon-press handlers test the position.
void pill(Gtk::Entry& e, const std::string& hint, const ui::Icon& icon) {
  e.get_style_context()->add_class("td-input");
  e.set_placeholder_text(hint);
  ui::keepHintVisible(e);
  e.set_icon_from_pixbuf(ui::iconPixbuf(icon, 20, palette::faint), Gtk::ENTRY_ICON_PRIMARY);
  e.set_hexpand(true);
}

// A page that answers whether it stored a session. A plain function, so that nothing of a closure is
// used once the page closes. The route and the push are named, not temporaries of the co_await:
// GCC 12 destroyed a route built inside the co_await expression twice on the way back.
template <typename Page, typename... Args>
Task<std::optional<bool>> pushRoute(ui::Navigator* nav, Auth auth, Args... args) {
  // Without a navigator the answer is the same as for a page closed by its back arrow: nothing.
  // The arguments are taken by value, so they live in the coroutine's frame and hold no reference
  // into the caller.
  if (!nav) co_return std::nullopt;
  ui::InstantRoute<bool> route([auth, args...](ui::Navigator&) { return std::make_unique<Page>(auth, args...); });
  auto pushed = nav->push(std::move(route));
  co_return co_await pushed;
}

}  // namespace

// The order in the body is fixed: build() fills the widget pointers, rebuild() puts up the initial
// state, and start() then asks for the sign-in methods. Until the answer comes the e-mail links
// are shown and the WhatsApp row is hidden.
LoginScreen::LoginScreen(const AppContext& context, std::function<void()> onLoggedIn)
    : auth_(context.auth),
      onLoggedIn_(std::move(onLoggedIn)),
      state_(
          context.auth, [context](const std::string& url) { return context.openUrl(url); }, *this) {
  build();
  rebuild();
  state_.start();
}

LoginScreen::~LoginScreen() = default;

Task<std::optional<bool>> LoginScreen::openRegister() {
  return pushRoute<RegisterScreen>(ui::Navigator::of(*this), auth_);
}

Task<std::optional<bool>> LoginScreen::openForgot(std::string initialEmail) {
  return pushRoute<ForgotPasswordScreen>(ui::Navigator::of(*this), auth_, std::move(initialEmail));
}

// The callback may take this screen down, so nothing here may touch a member after it. The test
// matters because calling an empty std::function throws.
void LoginScreen::loggedIn() {
  if (onLoggedIn_) onLoggedIn_();
}

// With no navigator above the screen the message is dropped.
void LoginScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

// Writes state into an entry without echoing it back. set_text() emits "changed" at once, and
// syncing_ makes that handler skip the state; otherwise a rebuild would start another from inside
// itself. Equal text returns early, so the cursor stays put: typing "12" stores "12", the rebuild
// compares "12" with "12", and the entry is left alone.
void LoginScreen::setText(Gtk::Entry& entry, const std::string& text) {
  if (entry.get_text().raw() == text) return;
  syncing_ = true;
  entry.set_text(text);
  syncing_ = false;
}

// Runs once, from the constructor. The handlers capture this, which holds because the widgets they
// hang on are members or children of the screen.
void LoginScreen::build() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  const auto tt = AppTheme::textTheme();

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_top(32);
  column->set_margin_bottom(32);
  // These side margins are part of the width given at the end: 24 + 400 + 24 = 448.
  column->set_margin_start(24);
  column->set_margin_end(24);

  auto* icon = Gtk::make_managed<ui::AppIconView>(56, 16);
  icon->set_halign(Gtk::ALIGN_START);
  column->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* heading = ui::styledLabel("Mengaji bersama,\nkhatam bersama", tt.displaySmall);
  heading->set_margin_top(20);
  column->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* sub = ui::styledLabel("Masuk untuk melanjutkan bacaan dan tugas grupmu.",
                              tt.bodyMedium.withColor(palette::muted));
  sub->set_line_wrap(true);
  sub->set_margin_top(8);
  sub->set_margin_bottom(28);
  column->pack_start(*sub, Gtk::PACK_SHRINK);

  // E-mail page.
  auto* emailPage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  pill(email_, "Email", ui::icons::mail);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  // Purpose and hints advise the input method and do not check or change the text; the state trims
  // the address itself before use.
  email_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_LOWERCASE);
  email_.signal_changed().connect([this] {
    if (!syncing_) state_.setEmail(email_.get_text());
  });
  email_.signal_activate().connect([this] { password_.grab_focus(); });
  emailPage->pack_start(email_, Gtk::PACK_SHRINK);

  pill(password_, "Kata sandi", ui::icons::lock);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  password_.set_visibility(false);
  password_.signal_changed().connect([this] {
    if (!syncing_) state_.setPassword(password_.get_text());
  });
  // The lock on the left is an icon too and reports its presses here, so the position decides.
  password_.signal_icon_press().connect([this](Gtk::EntryIconPosition pos, const GdkEventButton*) {
    if (pos == Gtk::ENTRY_ICON_SECONDARY) state_.togglePassword();
  });
  password_.signal_activate().connect([this] {
    // Takes the focus out of the entry before the request. The cast fails while the screen is not
    // inside a window, as get_toplevel() then gives some other widget.
    if (auto* win = dynamic_cast<Gtk::Window*>(get_toplevel())) win->unset_focus();
    // No check is needed here: loginEmail() returns at once when the form is incomplete or a
    // request is running.
    spawn(state_.loginEmail(), "[login]");
  });
  emailPage->pack_start(password_, Gtk::PACK_SHRINK);

  auto* forgotRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  forgot_ = ui::textButton("Lupa kata sandi?");
  forgot_->signal_clicked().connect([this] { spawn(state_.openForgot(), "[login]"); });
  forgotRow->pack_end(*forgot_, Gtk::PACK_SHRINK);
  forgotRow_ = forgotRow;
  emailPage->pack_start(*forgotRow, Gtk::PACK_SHRINK);
  // Stands in for the forgot-password row: rebuild() shows exactly one of the two, so a gap above
  // the login button remains when the link is hidden.
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_size_request(-1, 12);
  forgotSpace_ = space;
  emailPage->pack_start(*space, Gtk::PACK_SHRINK);

  login_ = ui::filledButton("Masuk");
  login_->signal_clicked().connect([this] { spawn(state_.loginEmail(), "[login]"); });
  emailPage->pack_start(*login_, Gtk::PACK_SHRINK);

  auto* registerRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  registerRow->set_halign(Gtk::ALIGN_CENTER);
  registerRow->pack_start(*ui::styledLabel("Belum punya akun?", tt.bodyMedium.withColor(palette::muted)),
                          Gtk::PACK_SHRINK);
  register_ = ui::textButton("Daftar akun");
  register_->signal_clicked().connect([this] { spawn(state_.openRegister(), "[login]"); });
  registerRow->pack_start(*register_, Gtk::PACK_SHRINK);
  registerRow_ = registerRow;
  emailPage->pack_start(*registerRow, Gtk::PACK_SHRINK);

  auto* methods = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  methods->set_margin_top(8);
  auto* rule = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* left = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  auto* right = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  left->set_valign(Gtk::ALIGN_CENTER);
  right->set_valign(Gtk::ALIGN_CENTER);
  rule->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  rule->pack_start(*ui::styledLabel("atau masuk dengan", tt.bodySmall.withColor(palette::muted)), Gtk::PACK_SHRINK);
  rule->pack_start(*right, Gtk::PACK_EXPAND_WIDGET);
  methods->pack_start(*rule, Gtk::PACK_SHRINK);
  whatsapp_ = Gtk::make_managed<Gtk::Button>();
  whatsapp_->get_style_context()->add_class("td-outlined");
  whatsapp_->set_size_request(72, 56);
  {
    // The outlined look at the button's own size: 72 × 56, corners 14, no side padding.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { padding: 0; min-width: 72px; min-height: 56px; border-radius: 14px; }");
    // One step above the application's own style sheets, so these sizes win over theirs where both
    // set the same property. The provider is added to this button's context and leaves other
    // outlined buttons as they are.
    whatsapp_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  whatsapp_->set_halign(Gtk::ALIGN_CENTER);
  auto* glyph = Gtk::make_managed<WhatsappGlyph>();
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  whatsapp_->add(*glyph);
  whatsapp_->set_tooltip_text("Masuk lewat WhatsApp");
  // The button holds a drawing and no text, so a screen reader needs the name spelled out. The
  // accessible object can be null.
  if (auto acc = whatsapp_->get_accessible()) acc->set_name("Masuk lewat WhatsApp");
  whatsapp_->signal_clicked().connect([this] { state_.chooseWhatsapp(); });
  methods->pack_start(*whatsapp_, Gtk::PACK_SHRINK);
  methodsRow_ = methods;
  emailPage->pack_start(*methods, Gtk::PACK_SHRINK);
  emailPage_ = emailPage;
  column->pack_start(*emailPage, Gtk::PACK_SHRINK);

  // Phone page.
  auto* phonePage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  pill(phone_, "Nomor WhatsApp", ui::icons::chat);
  phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  // The test accepts ASCII digits and a plus at any position, not just the first; it turns down
  // spaces and hyphens, as in "0812-34".
  filterEntryInput(phone_, [](gunichar c) { return (c >= '0' && c <= '9') || c == '+'; });
  phone_.set_icon_from_pixbuf(ui::iconPixbuf(ui::icons::arrowRight, 22, palette::green), Gtk::ENTRY_ICON_SECONDARY);
  phone_.signal_changed().connect([this] {
    if (!syncing_) state_.setPhone(phone_.get_text());
  });
  phone_.signal_icon_press().connect([this](Gtk::EntryIconPosition pos, const GdkEventButton*) {
    // request() itself checks only for a running request, so the test for an empty number has to
    // be made here and in the Enter handler below.
    if (pos == Gtk::ENTRY_ICON_SECONDARY && state_.requestEnabled()) spawn(state_.request(), "[login]");
  });
  phone_.signal_activate().connect([this] {
    if (state_.requestEnabled()) spawn(state_.request(), "[login]");
  });
  // The overlay puts the spinner over the right end of the entry, where the arrow sits; rebuild()
  // removes the one when it shows the other.
  auto* phoneHolder = Gtk::make_managed<Gtk::Overlay>();
  phoneHolder->add(phone_);
  phoneBusy_.set_halign(Gtk::ALIGN_END);
  phoneBusy_.set_valign(Gtk::ALIGN_CENTER);
  phoneBusy_.set_margin_end(16);
  phoneBusy_.set_size_request(20, 20);
  // Keeps the show_all() at the end of build() from revealing the spinner while nothing is
  // running.
  phoneBusy_.set_no_show_all(true);
  phoneHolder->add_overlay(phoneBusy_);
  phonePage->pack_start(*phoneHolder, Gtk::PACK_SHRINK);
  other_ = Gtk::make_managed<Gtk::Button>();
  other_->get_style_context()->add_class("td-text");
  auto* otherContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  otherContent->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::arrowLeft, 18, palette::green),
                           Gtk::PACK_SHRINK);
  otherContent->pack_start(*ui::styledLabel("Pilih cara lain", tt.labelLarge.withColor(palette::green)),
                           Gtk::PACK_SHRINK);
  other_->add(*otherContent);
  other_->set_halign(Gtk::ALIGN_CENTER);
  other_->signal_clicked().connect([this] { state_.chooseOther(); });
  phonePage->pack_start(*other_, Gtk::PACK_SHRINK);
  phonePage_ = phonePage;
  column->pack_start(*phonePage, Gtk::PACK_SHRINK);

  // Code page.
  auto* codePage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  codeSentTo_ = ui::styledLabel("", tt.bodySmall.withColor(palette::muted), 0.5);
  codeSentTo_->set_line_wrap(true);
  codePage->pack_start(*codeSentTo_, Gtk::PACK_SHRINK);
  code_.get_style_context()->add_class("td-input");
  code_.set_placeholder_text("Kode 6 digit");
  ui::keepHintVisible(code_);
  // Six is also the length at which the state verifies and enables the button. That test counts
  // bytes, which equals characters because the filter below admits ASCII digits alone.
  code_.set_max_length(6);
  code_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  filterEntryInput(code_, [](gunichar c) { return c >= '0' && c <= '9'; });
  code_.signal_changed().connect([this] {
    if (!syncing_) state_.setCode(code_.get_text());
  });
  codePage->pack_start(code_, Gtk::PACK_SHRINK);
  codeCounter_ = ui::styledLabel("0/6", tt.bodySmall.withColor(palette::muted), 1);
  codePage->pack_start(*codeCounter_, Gtk::PACK_SHRINK);
  verify_ = ui::filledButton("Masuk");
  // The sixth digit already starts verify() through setCode(), so this button mainly serves
  // another try with the same code after a failure.
  verify_->signal_clicked().connect([this] { spawn(state_.verify(), "[login]"); });
  codePage->pack_start(*verify_, Gtk::PACK_SHRINK);
  changeNumber_ = ui::textButton("Ganti nomor");
  changeNumber_->set_halign(Gtk::ALIGN_CENTER);
  changeNumber_->signal_clicked().connect([this] { state_.changeNumber(); });
  codePage->pack_start(*changeNumber_, Gtk::PACK_SHRINK);
  codePage_ = codePage;
  column->pack_start(*codePage, Gtk::PACK_SHRINK);

  // One error label below the three pages serves them all; its text comes from the state's current
  // error.
  error_ = ui::styledLabel("", tt.bodyMedium.withColor(AppTheme::scheme().error), 0.5);
  error_->set_justify(Gtk::JUSTIFY_CENTER);
  error_->set_line_wrap(true);
  error_->set_margin_top(16);
  error_->set_no_show_all(true);
  column->pack_start(*error_, Gtk::PACK_SHRINK);

  privacy_ = ui::textButton("Kebijakan Privasi");
  privacy_->set_halign(Gtk::ALIGN_CENTER);
  privacy_->set_margin_top(20);
  privacy_->signal_clicked().connect([this] { state_.openPrivacy(); });
  column->pack_start(*privacy_, Gtk::PACK_SHRINK);

  // A column 400 wide (with its margins), centred, narrower only in a narrower window.
  add(*ui::readableWidth(column, 448));
  // This must come before the pages are marked no-show-all. show_all() skips a marked widget
  // together with its children, so in the other order the pages' contents would stay hidden even
  // after rebuild() made the pages visible.
  show_all();
  // What rebuild() shows and hides stays as it says, whatever show_all() a parent calls.
  for (Gtk::Widget* w : {emailPage_, phonePage_, codePage_, forgotRow_, forgotSpace_, registerRow_, methodsRow_,
                         static_cast<Gtk::Widget*>(error_)})
    w->set_no_show_all(true);
}

// Safe to repeat after any change, even a single typed character: it sets properties on existing
// widgets and derives them all from the state. The exceptions are the two was… flags, which
// remember the previous run.
void LoginScreen::rebuild() {
  const auto& s = state_;
  const bool busy = s.busy();
  // A sent code outranks the WhatsApp mode. After a successful request both flags are true and the
  // code page alone shows; when codeSent() falls back to false, waMode() is still true and the
  // phone page returns.
  const bool emailMode = !s.waMode() && !s.codeSent();
  const bool phoneMode = s.waMode() && !s.codeSent();
  emailPage_->set_visible(emailMode);
  phonePage_->set_visible(phoneMode);
  codePage_->set_visible(s.codeSent());

  // Inputs follow the state where it changed them (the code emptied by "Ganti nomor").
  setText(code_, s.code);

  // The icon stands for what a press will do: the crossed eye while the password is readable, the
  // open eye while it is hidden.
  password_.set_visibility(s.passwordShown());
  password_.set_icon_from_pixbuf(ui::iconPixbuf(s.passwordShown() ? ui::icons::eyeOff : ui::icons::eye, 20,
                                                palette::faint),
                                 Gtk::ENTRY_ICON_SECONDARY);
  forgotRow_->set_visible(s.emailLinksShown());
  forgotSpace_->set_visible(!s.emailLinksShown());
  registerRow_->set_visible(s.emailLinksShown());
  methodsRow_->set_visible(s.whatsappShown());
  forgot_->set_sensitive(!busy);
  register_->set_sensitive(!busy);
  whatsapp_->set_sensitive(!busy);
  login_->set_label(busy ? "Memeriksa..." : "Masuk");
  login_->set_sensitive(s.loginEnabled());

  // The flag covers any of the sign-in requests, so an e-mail login also switches the spinner on,
  // unseen on the hidden phone page.
  if (busy) {
    phone_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
    phoneBusy_.show();
    phoneBusy_.start();
  } else {
    phoneBusy_.stop();
    phoneBusy_.hide();
    phone_.set_icon_from_pixbuf(ui::iconPixbuf(ui::icons::arrowRight, 22, palette::green), Gtk::ENTRY_ICON_SECONDARY);
    // The arrow is put back first and then made insensitive while the number is blank.
    phone_.set_icon_sensitive(Gtk::ENTRY_ICON_SECONDARY, s.requestEnabled());
  }
  other_->set_sensitive(!busy);

  codeSentTo_->set_text("Kode dikirim ke WhatsApp " + s.phone);
  // Counts characters and not bytes, through Glib::ustring: "480" gives "3/6".
  codeCounter_->set_text(std::to_string(Glib::ustring(s.code).size()) + "/6");
  verify_->set_label(busy ? "Memeriksa..." : "Masuk");
  verify_->set_sensitive(s.verifyEnabled());
  changeNumber_->set_sensitive(!busy);

  error_->set_text(s.error().value_or(""));
  error_->set_visible(s.error().has_value());

  // A page that appears takes the keyboard at once.
  if (phoneMode && (!wasWaMode_ || wasCodeSent_)) ui::focusSoon(phone_);
  if (s.codeSent() && !wasCodeSent_) ui::focusSoon(code_);
  // Kept for the next run, so that focus moves on a change of page and not at each keystroke.
  // Coming from the e-mail page wasWaMode_ is false, and coming back from the code page
  // wasCodeSent_ is true; both focus the phone entry. While a number is being typed they are true
  // and false, and the focus stays where it is.
  wasWaMode_ = s.waMode();
  wasCodeSent_ = s.codeSent();
}

}  // namespace td
