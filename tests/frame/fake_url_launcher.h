#pragma once
// A URL opener that records every address and answers as told; a context takes it as its
// urlOpener.
#include <memory>
#include <string>
#include <vector>

#include "ui/app_context.h"
#include "ui/url_opener.h"

namespace td::test {

class FakeUrlLauncher {
public:
  // For AppContext::urlOpener; the launcher must outlive the calls.
  UrlOpener opener() {
    return [this](const std::string& url) {
      opened.push_back(url);
      return accept;
    };
  }
  std::vector<std::string> opened;
  bool accept = true;
};

}  // namespace td::test
