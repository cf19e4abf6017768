#pragma once
// The four account dialogs of the profile screen: a WhatsApp number stored directly, a number
// changed after a WhatsApp code, an e-mail address attached after a mailed code, and the password.
// The logic is in account_dialogs_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "account/account_dialogs_state.h"
#include "auth/auth.h"
#include "core/task.h"
#include "ui/navigator.h"

namespace td {

// Keeps the digits and "+" of a number field, the digits of a code field.
bool numberFieldKeeps(gunichar c);
bool codeFieldKeeps(gunichar c);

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

class PhoneSetDialog : public AccountDialog, private AccountDialogHost<std::string> {
public:
  explicit PhoneSetDialog(Auth auth);
  ~PhoneSetDialog() override;
  PhoneSetDialogState& state() { return state_; }
  Gtk::Entry& phoneEntry() { return phone_; }

private:
  bool shown() const override { return true; }  // the state goes with the dialog
  void rebuild() override;
  void showMessage(std::string) override {}  // the error line says it all
  void close(std::string result) override;
  PhoneSetDialogState state_;
  Gtk::Entry phone_;
};

class PhoneChangeDialog : public AccountDialog, private AccountDialogHost<std::string> {
public:
  explicit PhoneChangeDialog(Auth auth);
  ~PhoneChangeDialog() override;
  PhoneChangeDialogState& state() { return state_; }
  Gtk::Entry& phoneEntry() { return phone_; }
  Gtk::Entry& codeEntry() { return code_; }
  Gtk::Label& sentLabel() { return *sent_; }

private:
  bool shown() const override { return true; }  // the state goes with the dialog
  void rebuild() override;
  void showMessage(std::string) override {}  // the error line says it all
  void close(std::string result) override;
  PhoneChangeDialogState state_;
  Gtk::Entry phone_, code_;
  Gtk::Widget *phoneRow_ = nullptr, *codeStep_ = nullptr;
  Gtk::Label* sent_ = nullptr;
};

class EmailAttachDialog : public AccountDialog, private AccountDialogHost<std::string> {
public:
  explicit EmailAttachDialog(Auth auth);
  ~EmailAttachDialog() override;
  EmailAttachDialogState& state() { return state_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& codeEntry() { return code_; }
  Gtk::Label& sentLabel() { return *sent_; }

private:
  bool shown() const override { return true; }  // the state goes with the dialog
  void rebuild() override;
  void showMessage(std::string) override {}  // the error line says it all
  void close(std::string result) override;
  EmailAttachDialogState state_;
  Gtk::Entry email_, code_;
  Gtk::Widget *emailRow_ = nullptr, *codeStep_ = nullptr;
  Gtk::Label* sent_ = nullptr;
};

class PasswordDialog : public AccountDialog, private AccountDialogHost<bool> {
public:
  PasswordDialog(Auth auth, bool hasPassword);
  ~PasswordDialog() override;
  PasswordDialogState& state() { return state_; }
  // Null without a password on the account.
  Gtk::Entry* currentEntry() { return state_.hasPassword() ? &current_ : nullptr; }
  Gtk::Entry& newEntry() { return new_; }
  Gtk::Entry& repeatEntry() { return repeat_; }

private:
  bool shown() const override { return true; }  // the state goes with the dialog
  void rebuild() override;
  void showMessage(std::string) override {}  // the error line says it all
  void close(bool result) override;
  PasswordDialogState state_;
  Gtk::Entry current_, new_, repeat_;
};

// Each shown over `nav`, not dismissed by a tap outside; completes with the dialog's result.
Task<std::optional<std::string>> showPhoneSetDialog(ui::Navigator& nav, Auth auth);
Task<std::optional<std::string>> showPhoneChangeDialog(ui::Navigator& nav, Auth auth);
Task<std::optional<std::string>> showEmailAttachDialog(ui::Navigator& nav, Auth auth);
Task<std::optional<bool>> showPasswordDialog(ui::Navigator& nav, Auth auth, bool hasPassword);

}  // namespace td
