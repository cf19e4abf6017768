/*
 * Hands the text to ui::colorFromHex, with kReaderGrey as its fallback.
 */
#include "mushaf/reader_colour.h"

#include "ui/hex_color.h"

namespace td {

Color hexColor(const std::optional<std::string>& text) {
  return ui::colorFromHex(text, kReaderGrey, ui::LongHex::lowEightDigits);
}

}  // namespace td
