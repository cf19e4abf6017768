/*
 * Runs the mail-a-code request shared by account forms, from address check to final redraw.
 */
#include "account/form_state.h"

#include "account/form_text.h"

namespace td {

Task<void> FormState::requestCode(std::string typed, std::function<Task<void>(std::string)> send,
                                  std::function<void()> sent) {
  if (busy_) co_return;
  std::string address = trimText(typed);
  if (address.find('@') == std::string::npos) {
    fail(kEmailRule);
    co_return;
  }
  auto weak = live_.weak();
  startBusy();
  const auto failure = co_await attempt(send(std::move(address)));
  // The page may have closed during the wait; `sent` and endBusy() both touch it.
  if (!weak) co_return;
  if (!failure) sent();
  endBusy(failure);
}

}  // namespace td
