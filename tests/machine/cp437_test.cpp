// The code page 437 table: the glyphs a text screen shows, and typing back.
#include "machine/cp437.h"

#include <gtest/gtest.h>

#include <set>

TEST(Cp437Test, ShowsTheScreenGlyphsOfTheControlRangeAndTheGraphics)
{
    struct GlyphCase
    {
        std::uint8_t byte;
        char32_t character;
    };
    constexpr GlyphCase cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x04, U'\u2666'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
        {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1B, U'\u2190'}, {0x20, U' '},      {0x41, U'A'},
        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xAF, U'\u00BB'}, {0xAE, U'\u00AB'}, {0xB0, U'\u2591'},
        {0xBA, U'\u2551'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(Cp437ToUnicode(c.byte), c.character);
    }
}

TEST(Cp437Test, EveryByteButZeroHasItsOwnCharacterAndUtf8RoundTrips)
{
    std::set<char32_t> seen;
    for (int b = 1; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(seen.insert(Cp437ToUnicode(static_cast<std::uint8_t>(b))).second);

        // The UTF-8 form decodes back to the same character.
        char utf8[3];
        const int length = Cp437ToUtf8(static_cast<std::uint8_t>(b), utf8);
        ASSERT_GE(length, 1);
        ASSERT_LE(length, 3);
        const auto u = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
        char32_t decoded = length == 1   ? u(0)
                           : length == 2 ? (u(0) & 0x1F) << 6 | (u(1) & 0x3F)
                                         : (u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F);
        EXPECT_EQ(decoded, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    }
    EXPECT_EQ(Cp437ToUnicode(0x00), Cp437ToUnicode(0x20));
}

TEST(Cp437Test, TypedCharactersMapBackOnlyToPrintableBytes)
{
    for (int b = 0; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        std::uint8_t byte = 0;
        const bool printable = (b >= 0x20 && b <= 0x7E) || b >= 0x80;
        if (printable) {
            ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b)), byte));
            EXPECT_EQ(byte, b);
        } else if (b != 0) {
            EXPECT_FALSE(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b)), byte));
        }
    }
    std::uint8_t byte = 0;
    EXPECT_FALSE(UnicodeToCp437(U'\u20AC', byte));   // the euro sign is not in the code page
    EXPECT_FALSE(UnicodeToCp437(U'\U0001F600', byte));
    EXPECT_FALSE(UnicodeToCp437(0x0A, byte));
}
