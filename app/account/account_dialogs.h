#pragma once
// The four account dialogs of the profile screen: a WhatsApp number stored directly, a number
// changed after a WhatsApp code, an e-mail address attached after a mailed code, and the password.
// Each keeps one busy flag and an error line (FormState); a request runs only while none does, so a
// key pressed twice never sends a second one.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "account/form_state.h"
#include "auth/auth.h"
#include "core/task.h"
#include "ui/navigator.h"

namespace td {

// Keeps the digits and "+" of a number field, the digits of a code field.
bool numberFieldKeeps(gunichar c);
bool codeFieldKeeps(gunichar c);

class PhoneSetDialogState : public FormState {
public:
  // `close` ends the dialog with "claim" or "ok".
  PhoneSetDialogState(Auth auth, std::function<void(std::string)> close);
  std::string phone;
  void setPhone(std::string text);
  bool canSave() const { return !busy_ && !phone.empty(); }
  // "Simpan" and Enter in the field; nothing while busy or while the field is empty.
  Task<void> save();

private:
  Auth auth_;
  std::function<void(std::string)> close_;
};

class PhoneChangeDialogState : public FormState {
public:
  // `close` ends the dialog with "ok".
  PhoneChangeDialogState(Auth auth, std::function<void(std::string)> close);
  std::string phone, code;
  bool codeSent() const { return codeSent_; }
  void setPhone(std::string text);
  // An edit that leaves exactly six digits verifies at once, unless busy.
  void setCode(std::string text);
  bool canRequest() const { return !busy_ && !phone.empty(); }
  bool canVerify() const;
  Task<void> request();
  Task<void> verify();

private:
  Auth auth_;
  std::function<void(std::string)> close_;
  bool codeSent_ = false;
};

class EmailAttachDialogState : public FormState {
public:
  // `close` ends the dialog with the address now on the account.
  EmailAttachDialogState(Auth auth, std::function<void(std::string)> close);
  std::string email, code;
  bool codeSent() const { return codeSent_; }
  void setEmail(std::string text);
  void setCode(std::string text);
  bool canRequest() const { return !busy_ && email.find('@') != std::string::npos; }
  bool canVerify() const;
  Task<void> request();
  Task<void> verify();

private:
  // Busy around `action`; its failure shown under the fields.
  Task<void> run(std::function<Task<void>()> action);

  Auth auth_;
  std::function<void(std::string)> close_;
  bool codeSent_ = false;
};

class PasswordDialogState : public FormState {
public:
  inline static constexpr const char* kTooShort = "Kata sandi minimal 8 karakter";
  inline static constexpr const char* kMismatch = "Ulangi kata sandi belum sama";
  // `close` ends the dialog with true once saved.
  PasswordDialogState(Auth auth, bool hasPassword, std::function<void(bool)> close);
  bool hasPassword() const { return hasPassword_; }
  std::string current, newPassword, repeat;
  void setField(std::string& field, std::string text);
  bool canSave() const { return !busy_; }
  // "Simpan" and Enter in the repeat field; nothing while busy.
  Task<void> save();

private:
  Auth auth_;
  bool hasPassword_;
  std::function<void(bool)> close_;
};

// ---- The dialogs ----

// The common frame: title, fields, error line, "Batal" and the filled main action ("..." while busy).
class AccountDialog : public Gtk::Box {
public:
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& errorLabel() { return *error_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Button& mainButton() { return *main_; }

protected:
  AccountDialog(const std::string& title, const std::string& mainLabel);
  Gtk::Box& fields() { return *fields_; }
  // Error, "Batal" and the main action as the state says.
  void refreshFrame(const FormState& state, bool mainEnabled, const std::string& mainLabel);

private:
  Gtk::Label* title_ = nullptr;
  Gtk::Box* fields_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Button* main_ = nullptr;
};

class PhoneSetDialog : public AccountDialog {
public:
  explicit PhoneSetDialog(Auth auth);
  ~PhoneSetDialog() override;
  PhoneSetDialogState& state() { return state_; }
  Gtk::Entry& phoneEntry() { return phone_; }

private:
  void refresh();
  PhoneSetDialogState state_;
  Gtk::Entry phone_;
};

class PhoneChangeDialog : public AccountDialog {
public:
  explicit PhoneChangeDialog(Auth auth);
  ~PhoneChangeDialog() override;
  PhoneChangeDialogState& state() { return state_; }
  Gtk::Entry& phoneEntry() { return phone_; }
  Gtk::Entry& codeEntry() { return code_; }
  Gtk::Label& sentLabel() { return *sent_; }

private:
  void refresh();
  PhoneChangeDialogState state_;
  Gtk::Entry phone_, code_;
  Gtk::Widget *phoneRow_ = nullptr, *codeStep_ = nullptr;
  Gtk::Label* sent_ = nullptr;
};

class EmailAttachDialog : public AccountDialog {
public:
  explicit EmailAttachDialog(Auth auth);
  ~EmailAttachDialog() override;
  EmailAttachDialogState& state() { return state_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& codeEntry() { return code_; }
  Gtk::Label& sentLabel() { return *sent_; }

private:
  void refresh();
  EmailAttachDialogState state_;
  Gtk::Entry email_, code_;
  Gtk::Widget *emailRow_ = nullptr, *codeStep_ = nullptr;
  Gtk::Label* sent_ = nullptr;
};

class PasswordDialog : public AccountDialog {
public:
  PasswordDialog(Auth auth, bool hasPassword);
  ~PasswordDialog() override;
  PasswordDialogState& state() { return state_; }
  // Null without a password on the account.
  Gtk::Entry* currentEntry() { return state_.hasPassword() ? &current_ : nullptr; }
  Gtk::Entry& newEntry() { return new_; }
  Gtk::Entry& repeatEntry() { return repeat_; }

private:
  void refresh();
  PasswordDialogState state_;
  Gtk::Entry current_, new_, repeat_;
};

// Each shown over `nav`, not dismissed by a tap outside; completes with the dialog's result.
Task<std::optional<std::string>> showPhoneSetDialog(ui::Navigator& nav, Auth auth);
Task<std::optional<std::string>> showPhoneChangeDialog(ui::Navigator& nav, Auth auth);
Task<std::optional<std::string>> showEmailAttachDialog(ui::Navigator& nav, Auth auth);
Task<std::optional<bool>> showPasswordDialog(ui::Navigator& nav, Auth auth, bool hasPassword);

}  // namespace td
