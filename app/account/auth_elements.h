#pragma once
// The small elements of the account pages: the six-box code input, the page header, the labelled
// form row, the prompt-and-link row, and the alert shown when a number belongs to an older account.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <optional>
#include <string>

#include "core/task.h"
#include "ui/icons.h"
#include "ui/navigator.h"

namespace td {

// Keeps from a typed, pasted or autofilled text only the characters `keep` accepts (before the
// entry's own length limit applies).
void filterEntryInput(Gtk::Entry& entry, std::function<bool(gunichar)> keep);

// A code of exactly six digits in six boxes. The controller (the text) is the caller's: created,
// cleared and dropped by it. onChanged gets the whole text after each edit by the user, never after
// a change the caller makes to the controller.
class OtpCodeField : public Gtk::Overlay {
public:
  OtpCodeField(Glib::RefPtr<Gtk::EntryBuffer> controller, std::function<void(const std::string&)> onChanged,
               bool autofocus);
  // The element rebuilt with another controller: it follows the new one only.
  void setController(Glib::RefPtr<Gtk::EntryBuffer> controller);

  // What box i (0..5) shows, and whether it is highlighted.
  std::string boxText(int i) const;
  bool highlighted(int i) const;
  // The invisible input lying over the boxes.
  Gtk::Entry& input() { return entry_; }

  // The highlight rule: the place of the next digit, or the last box once the code is full.
  static bool highlightFor(int i, int length, bool focused);

private:
  bool drawBoxes(const Cairo::RefPtr<Cairo::Context>& cr);
  std::string text() const;

  Glib::RefPtr<Gtk::EntryBuffer> controller_;
  std::function<void(const std::string&)> onChanged_;
  Gtk::DrawingArea boxes_;
  Gtk::Entry entry_;
  bool userEdit_ = false;
};

// The header of the account pages: the application icon, the title and the muted subtitle.
class AuthBrandHeader : public Gtk::Box {
public:
  AuthBrandHeader(const std::string& title, const std::string& subtitle);
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& subtitleLabel() { return *subtitle_; }

private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
};

// A labelled form row: the label, the input (managed) and an optional note; 16 of space follow.
class AuthField : public Gtk::Box {
public:
  AuthField(const std::string& label, Gtk::Widget* field, std::optional<std::string> note = std::nullopt);
  Gtk::Label& label() { return *label_; }
  Gtk::Label* note() { return note_; }

private:
  Gtk::Label* label_ = nullptr;
  Gtk::Label* note_ = nullptr;
};

// A centred prompt and a link button; without onTap the link is disabled.
class AuthFooterLink : public Gtk::Box {
public:
  AuthFooterLink(const std::string& prompt, const std::string& link, std::function<void()> onTap = {});
  Gtk::Button& linkButton() { return *link_; }

private:
  Gtk::Button* link_ = nullptr;
  std::function<void()> onTap_;
};

// ---- The inputs and lines the account pages share ----

// The look of the account pages' inputs: paper fill, rounded outline that turns green on focus, a
// hint and a leading icon.
void styleAuthInput(Gtk::Entry& entry, const std::string& hint, const ui::Icon& icon);
// Characters hidden or drawn in clear, with the trailing eye (open while hidden, struck through
// while shown); a press on it reaches the entry's icon-press signal.
void setPasswordShown(Gtk::Entry& entry, bool shown);
// The error line under a form: centred, in the theme's error colour, hidden until it has a text.
Gtk::Label* authErrorLine();
void showError(Gtk::Label& line, const std::optional<std::string>& error);
// The scrolling body of an account page, packed into `page` under its title bar: a column of the
// form's width, centred; returns the column to fill.
Gtk::Box* authPageColumn(Gtk::Box& page);
// `entry` takes the keyboard each time it is shown; on idle, after the navigator has moved the
// focus into a page it just pushed.
void focusWhenShown(Gtk::Entry& entry);
// Takes keyboard focus off the window that holds `page`.
void unfocusPage(Gtk::Widget& page);
// Pops `page` with `result` when it is its navigator's top route; false otherwise (gone already).
bool closePage(Gtk::Widget& page, bool result);

inline constexpr const char* kClaimPendingTitle = "Nomor ini sudah punya akun";
inline constexpr const char* kClaimPendingBody =
    "Nomor WhatsApp ini terdaftar di akun Tadarima lama. Permintaan menggabungkan ke akun lama sudah dikirim ke "
    "admin. Setelah disetujui, masuk lagi dengan email ini dan riwayat bacaanmu akan kembali.";

// Shows the alert over the current page; completes when it is gone, however it was closed.
Task<void> showClaimPendingDialog(ui::Navigator& nav);

}  // namespace td
