#pragma once
// What the on-screen keys do to the text of the active cell. Both work on
// the text as a whole number and throw platform::EConvertError
// ("'<text>' は整数ではありません") for a text that is not one.

#include <QString>

#include <optional>

namespace keypad {

// Digit key d: an empty cell takes the digit; a number below 100 gets the
// digit appended; a number of 100 or more stays (no value: nothing to write).
std::optional<QString> afterDigit(const QString& text, int digit);

// Delete key: an empty cell stays (no value); a number below 10 empties the
// cell; a larger one loses its last digit.
std::optional<QString> afterDelete(const QString& text);

} // namespace keypad
