/*
 * Both rules parse the text with rtl::StrToInt before deciding, so a text that is not a number
 * throws; an empty text is handled first, without parsing.
 */
#include "keypad/keyrules.h"

#include "platform/rtl.h"

namespace keypad {

std::optional<QString> afterDigit(const QString& text, int digit)
{
    if (text.isEmpty())
        return rtl::IntToStr(digit);
    const std::int32_t value = rtl::StrToInt(text);
    // This caps the cell at three digits: 99 with digit 5 gives 995, but 100 stays as it is.
    if (value >= 100)
        return std::nullopt;
    return rtl::IntToStr(value * 10 + digit);
}

std::optional<QString> afterDelete(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::int32_t value = rtl::StrToInt(text);
    if (value < 10)
        return QString();
    return rtl::IntToStr(value / 10);
}

} // namespace keypad
