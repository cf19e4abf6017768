// Where ONNX Runtime is opened from. This program sets no library path, as the application does not.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "alignment/ort_runtime.h"

namespace td {
namespace {

std::string realPath(const char* path) {
  char* r = realpath(path, nullptr);
  std::string out = r ? r : "";
  std::free(r);
  return out;
}

// By bare name a sanitizer build never found it: dlopen searched the RUNPATH of its caller, the
// sanitizer's interceptor. Beside the code, by absolute path, it is found in every build kind.
TEST(OrtLibrary, OpensTheRuntimeFromTheFolderOfTheCodeByItsPath) {
  const std::string expected = realPath(TD_TEST_BIN_DIR "/lib/libonnxruntime.so.1.22.0");
  ASSERT_FALSE(expected.empty());
  const OrtRuntime& rt = OrtRuntime::get();
  EXPECT_EQ(rt.version(), "1.22.0");
  EXPECT_EQ(rt.file(), expected);
  Dl_info info{};
  ASSERT_NE(dladdr(rt.fn<void*>(ort::kRun), &info), 0);
  EXPECT_EQ(realPath(info.dli_fname), expected);
}

}  // namespace
}  // namespace td
