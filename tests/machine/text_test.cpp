/*
 * Checks a string type that holds at most 255 bytes and counts positions from 1. Construction,
 * appending, joining and inserting drop what passes that limit, slices and deletions stop at the
 * end of the text, and high bytes come back unsigned.
 */
#include "machine/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextTest, EveryWayOfBuildingCutsAt255)
{
    const std::string longText(300, 'x');
    EXPECT_EQ(Text(longText).Length(), 255);

    Text appended(std::string(250, 'a'));
    // 250 + 9 is 259, so the last four letters are lost and f lands at 255.
    appended.Append("bcdefghij");
    EXPECT_EQ(appended.Length(), 255);
    EXPECT_EQ(appended.At(255), 'f');

    const Text joined = Text(std::string(200, 'a')) + Text(std::string(100, 'b'));
    EXPECT_EQ(joined.Length(), 255);
    EXPECT_EQ(joined.At(201), 'b');

    Text full(longText);
    // The new first character pushes the last one out.
    full.Insert(1, 'y');
    EXPECT_EQ(full.Length(), 255);
    EXPECT_EQ(full.At(1), 'y');
}

TEST(TextTest, InsertDeleteAndSliceCountFromOne)
{
    Text t("ACD");
    t.Insert(2, 'B');
    EXPECT_EQ(t, "ABCD");
    t.Insert(5, 'E');
    EXPECT_EQ(t, "ABCDE");
    t.Insert(7, 'X');   // beyond the end: refused
    EXPECT_EQ(t, "ABCDE");
    t.Delete(1);
    EXPECT_EQ(t, "BCDE");
    t.Delete(3, 10);
    EXPECT_EQ(t, "BC");
    t.Delete(3);   // behind the end: nothing
    EXPECT_EQ(t, "BC");
    // Slice takes the first and last positions, both included.
    EXPECT_EQ(Text("hello").Slice(2, 4), "ell");
    EXPECT_EQ(Text("hello").Slice(4, 9), "lo");
    EXPECT_TRUE(Text("hello").Slice(3, 2).IsEmpty());
}

TEST(TextTest, KeepsHighBytesAsTheyAre)
{
    const Text t("\xBA\xDB\xAFQuit\xAE");
    EXPECT_EQ(t.Length(), 8);
    EXPECT_EQ(t.At(1), 0xBA);
    EXPECT_EQ(t.At(8), 0xAE);
}
