#pragma once
// A URL launcher that records every address and answers as told.
#include <string>
#include <vector>

#include "ui/url_opener.h"

namespace td::test {

class FakeUrlLauncher : public embed::UrlLauncher {
public:
  FakeUrlLauncher() { setUrlLauncher(this); }
  ~FakeUrlLauncher() override { setUrlLauncher(nullptr); }
  bool launch(const std::string& url, std::string* error) override {
    opened.push_back(url);
    if (!accept && error) *error = "no handler";
    return accept;
  }
  std::vector<std::string> opened;
  bool accept = true;
};

}  // namespace td::test
