/*
 * Turns JSON text that maps word ids to token arrays into a lookup table, and obtains that text
 * from the stored copy or from the service. Both routes end in parse, where the JSON parser calls
 * a reader that tracks its nesting depth and writes each finished array straight into the result.
 * The first refused value stops the parser, and parse then throws, so a half-filled table never
 * reaches a caller.
 */
#include "alignment/mushaf_tokens.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "alignment/reference_files.h"
#include "core/errors.h"

namespace td {
namespace {

// Streams the file through a SAX reader: no document tree for 80,000 words.
class PhonemeReader : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit PhonemeReader(MushafTokens& out) : out_(out) {}
  std::string error;

  bool null() override { return fail("unexpected null"); }
  bool boolean(bool) override { return fail("unexpected boolean"); }
  bool number_integer(number_integer_t v) override { return token(v); }
  // The parser reports non-negative integers here and negative ones through number_integer. The
  // limit is checked before the cast because 18446744073709551615 would become -1 as a long long
  // and pass the range check in token.
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max()))
      return fail("token id out of range");
    return token(static_cast<long long>(v));
  }
  bool number_float(number_float_t, const string_t&) override { return fail("token id is not an integer"); }
  bool string(string_t&) override { return fail("unexpected string"); }
  bool binary(binary_t&) override { return fail("unexpected binary"); }
  bool start_object(std::size_t) override {
    if (depth_ != 0) return fail("unexpected object");
    depth_ = 1;
    return true;
  }
  bool key(string_t& k) override {
    auto id = reference::parseDecimalKey(k);
    if (!id) return fail("word id is not a decimal integer: " + k);
    current_ = *id;
    return true;
  }
  bool end_object() override {
    depth_ = 0;
    done_ = true;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ != 1) return fail(depth_ == 0 ? "top level is not an object" : "nested array");
    depth_ = 2;
    tokens_.clear();
    return true;
  }
  // Copying instead of moving leaves the buffer's capacity for the next word. A word id that
  // occurs twice keeps its last array.
  bool end_array() override {
    depth_ = 1;
    out_.words[current_] = tokens_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }
  bool complete() const { return done_; }

private:
  // Depth tells a misplaced number from a token: in {"5": 3} the 3 arrives at depth 1 and is
  // refused.
  bool token(long long v) {
    if (depth_ != 2) return fail(depth_ == 0 ? "top level is not an object" : "word value is not an array");
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      return fail("token id out of range");
    tokens_.push_back(static_cast<std::int32_t>(v));
    return true;
  }
  // Returning false makes the parser stop. A bare null or string as the whole text gets the
  // clearer message about the top level.
  bool fail(std::string msg) {
    if (depth_ == 0 && !done_ && msg.rfind("unexpected", 0) == 0) msg = "top level is not an object";
    error = std::move(msg);
    return false;
  }

  MushafTokens& out_;
  // 0 outside the object, 1 among its keys, 2 inside a word's array.
  int depth_ = 0;
  bool done_ = false;
  long long current_ = 0;
  std::vector<std::int32_t> tokens_;
};

}  // namespace

MushafTokens MushafTokens::parse(std::string_view text) {
  MushafTokens t;
  PhonemeReader reader(t);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  if (!ok || !reader.complete())
    throw FormatException("fonem mushaf tidak sah: " +
                          (reader.error.empty() ? std::string("not an object") : reader.error));
  return t;
}

// Unknown ids and empty arrays are left out, so the result can be shorter than wordIds and
// positions may not match: 7, 8, 7 with no tokens for 8 gives 7, 7. Callers must read the id from
// each entry.
std::vector<WordEntry> MushafTokens::tokensFor(const std::vector<std::int64_t>& wordIds) const {
  std::vector<WordEntry> out;
  out.reserve(wordIds.size());
  for (auto id : wordIds) {
    auto it = words.find(id);
    if (it != words.end() && !it->second.empty()) out.push_back(WordEntry{it->second, id});
  }
  return out;
}

Task<std::optional<MushafTokens>> MushafTokens::loadCached() {
  co_return co_await reference::loadStored<MushafTokens>(kFileName, &MushafTokens::parse);
}

Task<MushafTokens> MushafTokens::download(std::string baseUrl) {
  // Shared ownership keeps the text alive for the work on the other thread, and copying the
  // std::function copies only the pointer.
  auto text = std::make_shared<const std::string>(
      co_await reference::fetchText(baseUrl + kUrlPath, "gagal unduh fonem mushaf"));
  // The flush to disk and the parse run off the UI thread; a parse failure leaves the file stored.
  std::function<MushafTokens()> work = [text] {
    reference::writeStored(reference::storedPath(kFileName), *text);
    return parse(*text);
  };
  co_return co_await reference::offMain<MushafTokens>(std::move(work));
}

}  // namespace td
