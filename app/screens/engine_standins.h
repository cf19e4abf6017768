#pragma once
// Stand-in for the speech-model worker until the recitation engine's own lands: the same shape
// (`Inference::i().load(path)`), without a worker thread or ONNX Runtime. It only checks that the
// model file can be opened and reports the loaded file to the model store, as the worker does.
#include <glib.h>

#include <optional>
#include <string>

#include "alignment/model_store.h"
#include "core/errors.h"
#include "core/task.h"

namespace td {

class Inference {
public:
  // The one per process, created on first use.
  static Inference& i() {
    static Inference instance;
    return instance;
  }

  // Loads the model at `modelPath`; the first path loaded stays (one session per process).
  Task<void> load(std::string modelPath) {
    if (loaded_) co_return;
    if (!g_file_test(modelPath.c_str(), G_FILE_TEST_IS_REGULAR)) throw StateError("model file missing: " + modelPath);
    loaded_ = modelPath;
    ModelStore::setLoadedModel(modelPath);
  }

  // Tests: forget the loaded model.
  void resetForTests() {
    loaded_.reset();
    ModelStore::setLoadedModel(std::nullopt);
  }

private:
  Inference() = default;
  std::optional<std::string> loaded_;
};

}  // namespace td
