#include <base/codepage.h>
#include <tvision/libraryreports.h>
#include <tvision/objects.h>
#include <tvision/tv.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace
{

// Each of them owns what its pointers reach; a copy, made by mistake, would free it twice.
template <class... Classes> constexpr bool noneCopyable()
{
    return ((!std::is_copy_constructible_v<Classes> && !std::is_copy_assignable_v<Classes> &&
             !std::is_move_constructible_v<Classes> && !std::is_move_assignable_v<Classes>)&&...);
}
static_assert(noneCopyable<TObject, TNSCollection, TView, TGroup, TInputLine, TCluster, TCheckBoxes,
                           TListViewer, TScrollBar, TButton, TStaticText, TDialog>());

} // namespace

TEST(NewStr, CopiesAndKeepsEmptyStringsNonNull)
{
    EXPECT_EQ(newStr(nullptr), nullptr);
    char *empty = newStr("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    delete[] empty;
}

TEST(Collection, GrowsByDeltaAndKeepsOrder)
{
    auto *c = new TNSCollection(5, 2);
    for (int i = 0; i < 12; ++i)
        c->insert(newStr(std::to_string(i).c_str()));
    EXPECT_EQ(c->getCount(), 12);
    EXPECT_EQ(c->limit, 13); // 5, then 7, 9, 11, 13
    c->atInsert(0, newStr("first"));
    c->atFree(5);
    EXPECT_STREQ(static_cast<char *>(c->at(0)), "first");
    EXPECT_STREQ(static_cast<char *>(c->at(5)), "5");
    EXPECT_EQ(c->getCount(), 12);
    TObject::destroy(c); // frees the strings: the sanitizer run finds a leak otherwise
}

// A fault in the use of a collection goes to the program's reports, with its kind; without
// reports it still ends the program, not silently.
class ExitingReports final : public TLibraryReports
{
public:
    void terminalRefused(TTerminalRefusal, std::string_view) override {}
    void noTerminal() override { std::_Exit(40); }
    void collectionFault(TCollectionFault fault) override
    {
        std::_Exit(fault == TCollectionFault::overflow ? 41 : 42);
    }
};

TEST(Collection, AFaultIsReportedWithItsKind)
{
    auto *c = new TNSCollection(1, 0);
    c->insert(newStr("a"));
    const auto reported = [](auto use) {
        ExitingReports reports;
        setLibraryReports(&reports);
        use();
    };
    EXPECT_EXIT(reported([c] { c->at(1); }), testing::ExitedWithCode(42), "");
    EXPECT_EXIT(reported([c] { c->atInsert(-1, nullptr); }), testing::ExitedWithCode(42), "");
    EXPECT_EXIT(reported([c] { c->insert(nullptr); }), testing::ExitedWithCode(41), "");
    EXPECT_DEATH(c->at(1), "");
    TObject::destroy(c);
}

TEST(Cp866, LiteralsAndConversionsAgree)
{
    const char *text = "Частота ёЁ №"_cp866;
    EXPECT_EQ(std::strlen(text), 12u);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x97);  // Ч
    EXPECT_EQ(static_cast<unsigned char>(text[8]), 0xF1);  // ё
    EXPECT_EQ(static_cast<unsigned char>(text[9]), 0xF0);  // Ё
    EXPECT_EQ(static_cast<unsigned char>(text[11]), 0xFC); // №
    EXPECT_EQ(cp866::toUtf8(text), "Частота ёЁ №");
    EXPECT_EQ(cp866::fromUtf8("Частота ёЁ №"), text);
    for (int c = 0x20; c < 0x100; ++c) {
        if (c == 0x7F)
            continue;
        EXPECT_EQ(cp866::fromUnicode(cp866::glyph(static_cast<unsigned char>(c))), c) << c;
    }
    EXPECT_EQ(cp866::fromUnicode(U'€'), -1);
    EXPECT_EQ(cp866::fromUtf8("a€\xff"), "a??");
    EXPECT_EQ(cp866::glyph(0xB0), U'░');
    EXPECT_EQ(cp866::glyph(0x10), U'►');
    EXPECT_EQ(cp866::glyph(0x00), U' ');
    // The screen's form shows every byte as its glyph, control bytes included.
    EXPECT_EQ(cp866::glyphsToUtf8(std::string("\x00\x10\xB0\x97\x61\n", 6)), " ►░Чa◙");
    EXPECT_EQ(cp866::toUtf8("a\n"), "a\n");
}

TEST(Cp866, UpperCaseOfEveryLetterAndNothingElse)
{
    const std::string small = "azабвпрстяё"_cp866, capital = "AZАБВПРСТЯЁ"_cp866;
    for (std::size_t i = 0; i < small.size(); ++i) {
        const auto c = static_cast<unsigned char>(small[i]);
        EXPECT_EQ(cp866::upper(c), static_cast<unsigned char>(capital[i])) << int(c);
        const auto big = static_cast<unsigned char>(capital[i]);
        EXPECT_EQ(cp866::upper(big), big) << "capitals stay";
    }
    // Box drawing between the two Cyrillic halves, digits and signs are no letters.
    for (unsigned char c : {0x00, 0x31, 0x40, 0x5B, 0x60, 0x7B, 0xB0, 0xDF, 0xF2, 0xFF})
        EXPECT_EQ(cp866::upper(c), c) << int(c);
}
