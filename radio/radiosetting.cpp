/*
 * Splits RADIO by scanning forward for the key and backward for the end of the rest; an unset
 * variable gives the same empty result as a blank one.
 */
#include <radio/radiosetting.h>

#include <base/ctext.h>

#include <cstdlib>

TRadioWords splitRadio(std::string_view value)
{
    TRadioWords words;
    const auto blank = [](char c) { return ctext::isBlank(static_cast<unsigned char>(c)); };
    std::size_t from = 0;
    while (from < value.size() && blank(value[from]))
        ++from;
    if (from == value.size())
        return words;
    words.set = true;
    std::size_t end = from;
    while (end < value.size() && !blank(value[end]))
        ++end;
    words.key = value.substr(from, end - from);
    std::size_t last = value.size();
    // Stopping at end keeps the key intact: for "ab " last falls from 3 to 2, so rest is empty.
    while (last > end && blank(value[last - 1]))
        --last;
    while (end < last && blank(value[end]))
        ++end;
    words.rest = value.substr(end, last - end);
    return words;
}

TRadioWords readRadio()
{
    const char *value = std::getenv("RADIO");
    return value ? splitRadio(value) : TRadioWords{};
}
