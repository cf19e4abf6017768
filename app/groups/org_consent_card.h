#pragma once
// The card on the page of a group that reports to an organisation: what is shared and what never
// is, and the member's answer (agree with or without the tartil score, decline, change, revoke). The
// service keeps the consent; the card shows what the last loaded group says. The card outlives the
// page's reloads: the page hands it each new group with setDetail.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/kit.h"

namespace td {

// What one button of the card sends.
struct ConsentCall {
  bool revoke = false;  // DELETE; else POST with the two flags
  bool report = false;
  bool tartil = false;
  bool operator==(const ConsentCall&) const = default;
};

struct ConsentButton {
  enum class Look { emphasised, outlined, plain };
  std::string label;
  Look look = Look::plain;
  ConsentCall call;
};

// The part of the card that follows the consent: absent = not decided, true = agreed, false = declined.
struct ConsentPart {
  std::optional<std::string> text;
  std::vector<ConsentButton> buttons;
  std::optional<std::string> note;
};

std::string consentTitle(const api::GroupDetail& detail);
ConsentPart consentPart(const api::GroupDetail& detail);

class OrgConsentCard : public ui::CardBox {
public:
  OrgConsentCard(const AppContext& context, api::GroupDetail detail, std::function<void()> onChanged);

  // The page reloaded: show the group it received (busy flag and error stay).
  void setDetail(api::GroupDetail detail);
  const api::GroupDetail& detail() const { return detail_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  // Busy and error handling around one call of the card.
  Task<void> run(ConsentCall call);

  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label* stateLabel() { return stateText_; }
  Gtk::Label* errorLabel() { return errorText_; }
  Gtk::Button& moreButton() { return *more_; }
  const std::vector<Gtk::Button*>& buttons() const { return buttons_; }
  // The state part's button of that label, or nullptr.
  Gtk::Button* button(const std::string& label) const;

private:
  void update();

  Auth auth_;
  api::GroupDetail detail_;
  std::function<void()> onChanged_;
  bool busy_ = false;
  std::optional<std::string> error_;
  Gtk::Label* title_ = nullptr;
  Gtk::Button* more_ = nullptr;
  Gtk::Box* statePart_ = nullptr;
  Gtk::Label* stateText_ = nullptr;
  Gtk::Label* errorText_ = nullptr;
  std::vector<Gtk::Button*> buttons_;
  LiveToken live_;
};

}  // namespace td
