#pragma once
// Registration, pushed by the sign-in screen on an InstantRoute<bool>: a form (name, e-mail,
// WhatsApp number, password twice) that the service answers by mailing a six-digit code, then the
// code step, which stores the new account's session and closes the page with true.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "account/form_state.h"
#include "auth/auth.h"

namespace td {

class AuthBrandHeader;
class AuthFooterLink;
class OtpCodeField;

class RegisterScreenState : public FormState {
public:
  struct Hooks {
    std::function<void()> unfocus;                 // takes keyboard focus off the page
    std::function<Task<void>()> showClaimPending;  // the claim alert; completes once it is closed
    std::function<void()> closeWithSession;        // closes the page with true
  };
  inline static constexpr const char* kNameRule = "Isi nama (2 sampai 100 huruf)";
  inline static constexpr const char* kEmailRule = "Format email belum benar";
  inline static constexpr const char* kPhoneRule = "Isi nomor WhatsApp yang aktif";
  inline static constexpr const char* kPasswordRule = "Kata sandi minimal 8 karakter";
  inline static constexpr const char* kRepeatRule = "Ulangi kata sandi belum sama";

  RegisterScreenState(Auth auth, Hooks hooks);

  // The inputs, as typed.
  std::string name, email, phone, password, repeat, code;
  void setField(std::string& field, std::string text);
  // An edit that leaves exactly 6 characters verifies at once.
  void setCode(std::string text);

  bool codeStep() const { return codeStep_; }
  bool passwordsShown() const { return passwordsShown_; }
  bool verifyEnabled() const;

  // The message of the first form rule that fails, or none.
  std::optional<std::string> invalid() const;
  // "Daftar" and the repeat field's "done"; nothing while busy.
  Task<void> submit();
  // "Selesai" and the sixth digit; nothing while busy or without 6 characters.
  Task<void> verify();
  // "Ubah data / kirim ulang kode": the form again with its inputs, the code emptied.
  void backToForm();
  void togglePasswords();

private:
  Auth auth_;
  Hooks hooks_;
  bool codeStep_ = false, passwordsShown_ = false;
};

class RegisterScreen : public Gtk::Box {
public:
  explicit RegisterScreen(Auth auth);
  ~RegisterScreen() override;

  RegisterScreenState& state() { return state_; }
  Gtk::Entry& nameEntry() { return name_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& phoneEntry() { return phone_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Entry& repeatEntry() { return repeat_; }
  OtpCodeField& codeField() { return *codeField_; }
  Gtk::Button& submitButton() { return *submit_; }
  Gtk::Button& verifyButton() { return *verify_; }
  Gtk::Button& signInLink();
  Gtk::Button& changeDataButton() { return *changeData_; }
  Gtk::Label& formError() { return *formError_; }
  Gtk::Label& codeError() { return *codeError_; }
  Gtk::Label& codeSubtitle();
  Gtk::Widget& formStep() { return *formStep_; }
  Gtk::Widget& codeStepView() { return *codeStep_; }

private:
  void build();
  void refresh();
  void bindEntry(Gtk::Entry& entry, std::string& field);

  Glib::RefPtr<Gtk::EntryBuffer> codeBuffer_ = Gtk::EntryBuffer::create();
  RegisterScreenState state_;
  bool syncing_ = false;
  Gtk::Entry name_, email_, phone_, password_, repeat_;
  OtpCodeField* codeField_ = nullptr;
  AuthBrandHeader* codeHeader_ = nullptr;
  AuthFooterLink* footer_ = nullptr;
  Gtk::Button *submit_ = nullptr, *verify_ = nullptr, *changeData_ = nullptr;
  Gtk::Label *formError_ = nullptr, *codeError_ = nullptr;
  Gtk::Widget *formStep_ = nullptr, *codeStep_ = nullptr;
};

}  // namespace td
