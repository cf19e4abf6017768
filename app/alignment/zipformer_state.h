#pragma once
// The streaming state of the Zipformer CTC model: 98 tensors carried from one run to the next, in a
// fixed order (the model's input names; the outputs are "new_" + name).
#include <cstdint>
#include <string>
#include <vector>

namespace td {

struct ZfState {
  std::string name;
  std::string outName;
  std::vector<std::int64_t> shape;
  bool isInt64 = false;

  std::size_t elementCount() const;
};

// 16 layers × (cached_key, cached_nonlin_attn, cached_val1, cached_val2, cached_conv1, cached_conv2),
// then embed_states, then processed_lens (the only integer row).
const std::vector<ZfState>& zfStateTable();

}  // namespace td
