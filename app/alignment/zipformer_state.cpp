/*
 * Builds the list of state tensors in a single pass over the layers, where the order of the `add`
 * calls is the order of the table.
 */
#include "alignment/zipformer_state.h"

#include "core/json.h"

namespace td {

// Starts at 1, so an empty shape counts one element; layer 0's key cache gives 256 × 1 × 128 =
// 32768.
std::size_t ZfState::elementCount() const {
  std::size_t n = 1;
  for (auto d : shape) n *= static_cast<std::size_t>(d);
  return n;
}

namespace {

// Per layer group: left context of the attention cache, key dim, nonlin-attn dim, value dim,
// conv channels and conv cache length.
struct LayerShape {
  std::int64_t left, key, nonlin, val, conv, convLen;
};

// The bounds are tested in ascending order: layer 5 fails the first two and takes the third row,
// and anything above 13 takes the last.
LayerShape layerShape(int layer) {
  if (layer <= 1) return {256, 128, 144, 48, 192, 15};
  if (layer <= 3) return {128, 128, 192, 48, 256, 15};
  if (layer <= 6) return {64, 128, 288, 48, 384, 7};
  if (layer <= 10) return {32, 256, 384, 96, 512, 7};
  if (layer <= 13) return {64, 128, 288, 48, 384, 7};
  return {128, 128, 192, 48, 256, 15};
}

std::vector<ZfState> buildTable() {
  std::vector<ZfState> t;
  auto add = [&](std::string name, std::vector<std::int64_t> shape, bool isInt = false) {
    t.push_back(ZfState{name, "new_" + name, std::move(shape), isInt});
  };
  for (int l = 0; l < 16; ++l) {
    const auto s = layerShape(l);
    const std::string n = json::intText(l);
    add("cached_key_" + n, {s.left, 1, s.key});
    add("cached_nonlin_attn_" + n, {1, 1, s.left, s.nonlin});
    add("cached_val1_" + n, {s.left, 1, s.val});
    add("cached_val2_" + n, {s.left, 1, s.val});
    add("cached_conv1_" + n, {1, s.conv, s.convLen});
    add("cached_conv2_" + n, {1, s.conv, s.convLen});
  }
  add("embed_states", {1, 128, 3, 19});
  add("processed_lens", {1}, true);
  return t;
}

}  // namespace

const std::vector<ZfState>& zfStateTable() {
  // Built on the first call; later calls return the same object, so references to it stay valid.
  static const std::vector<ZfState> table = buildTable();
  return table;
}

}  // namespace td
