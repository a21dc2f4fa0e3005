// Cyrillic where the terminal's encoding has none: Latin letters in messages and on the screen.

#include <base/codepage.h>

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

namespace
{

/// Sets the C library's LC_CTYPE for one test and puts the one before it back.
class CharacterLocale
{
public:
    // setlocale with a null name only asks, and the string it returns may be overwritten by a
    // later call. The initializer therefore copies it into before, ahead of the change in the
    // body.
    explicit CharacterLocale(const char *name) : before(std::setlocale(LC_CTYPE, nullptr))
    {
        // A locale that is not installed gives null and changes nothing, so a test asserts ok
        // before it trusts the output.
        ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CharacterLocale() { std::setlocale(LC_CTYPE, before.c_str()); }
    bool ok = false;

private:
    std::string before;
};

TEST(Transliteration, EveryRussianLetterInBothCases)
{
    // The alphabet in its order, ё after е.
    const std::u32string small = U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    const std::u32string capital = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    // A capital raises only the first character, so Щ becomes "Shch". The signs ъ and ь map to
    // punctuation, which toupper leaves as it is in both cases.
    const char *latin[33] = {"a",  "b",  "v",  "g",  "d",    "e",  "yo", "zh", "z", "i",  "y",
                             "k",  "l",  "m",  "n",  "o",    "p",  "r",  "s",  "t", "u",  "f",
                             "kh", "ts", "ch", "sh", "shch", "\"", "y",  "'",  "e", "yu", "ya"};
    // One character for each letter in the same order, so letters share: е, ё and э are all 'e',
    // while х is 'h' here but "kh" above.
    const std::string cell = "abvgdeezziyklmnoprstufhccss\"y'eua";
    // The loop indexes all the tables together up to 33, so a missing letter must stop the test
    // here.
    ASSERT_EQ(small.size(), 33u);
    ASSERT_EQ(capital.size(), 33u);
    for (std::size_t i = 0; i < 33; ++i) {
        std::string capitalLatin = latin[i];
        capitalLatin[0] = char(std::toupper(static_cast<unsigned char>(capitalLatin[0])));
        SCOPED_TRACE(latin[i]);
        // Null is ruled out first, because building a std::string from null is undefined.
        ASSERT_NE(cp866::transliteration(small[i]), nullptr);
        ASSERT_NE(cp866::transliteration(capital[i]), nullptr);
        EXPECT_EQ(std::string(cp866::transliteration(small[i])), latin[i]);
        EXPECT_EQ(std::string(cp866::transliteration(capital[i])), capitalLatin);
        EXPECT_EQ(cp866::cellTransliteration(small[i]), cell[i]);
        EXPECT_EQ(cp866::cellTransliteration(capital[i]),
                  char(std::toupper(static_cast<unsigned char>(cell[i]))));
    }
    // The other letters of code page 866 have forms too; nothing else has.
    EXPECT_EQ(std::string(cp866::transliteration(U'Є')), "Ye");
    EXPECT_EQ(cp866::cellTransliteration(U'ў'), 'u');
    for (char32_t other : {U'A', U'z', U'─', U'№', U'Ω', U'\0'}) {
        EXPECT_EQ(cp866::transliteration(other), nullptr) << unsigned(other);
        EXPECT_EQ(cp866::cellTransliteration(other), 0) << unsigned(other);
    }
}

TEST(Transliteration, MessagesInAnAsciiTerminalAreLatinAndOtherwiseInItsEncoding)
{
    const std::string text = "Ваша радиоплата мне, увы, не знакома. Щука, ёж, подъём: №1 ░"_cp866;
    {
        // The inner scope puts the earlier locale back before the UTF-8 one is set.
        CharacterLocale ascii("C");
        ASSERT_TRUE(ascii.ok);
        // № and ░ have no Latin form and become "?", while ASCII passes unchanged.
        EXPECT_EQ(cp866::toTerminal(text),
                  "Vasha radioplata mne, uvy, ne znakoma. Shchuka, yozh, pod\"yom: ?1 ?");
    }
    CharacterLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok);
    EXPECT_EQ(cp866::toTerminal(text),
              "Ваша радиоплата мне, увы, не знакома. Щука, ёж, подъём: №1 ░");
}

} // namespace
