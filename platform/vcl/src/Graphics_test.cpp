/*
 * Checks colour conversion, font size arithmetic and change events, the text width estimate, and
 * the unwrapping of stored picture data. Colours and pictures run through tables of cases, each
 * failure naming its case. The bitmaps are built in memory, so no image file is needed.
 */
#include "vcl/Graphics.h"

#include <gtest/gtest.h>

namespace {

TEST(Colors, HtmlFormResolvesSystemColoursAndSpecials) {
    struct Case {
        TColor color;
        const char* html;
    };
    const Case cases[] = {
        {clRed, "#FF0000"},     {clBlue, "#0000FF"},           {RGB(240, 240, 240), "#F0F0F0"},
        {clBtnFace, "#F0F0F0"}, {clWindow, "#FFFFFF"},         {clNone, "none"},
        {clDefault, "default"}, {SystemColor(200), "#000000"},  // an unknown system colour
    };
    for (const Case& c : cases) EXPECT_EQ(ColorToHtml(c.color), c.html) << c.color;
    TColor parsed = 0;
    EXPECT_TRUE(IdentToColor("CLBTNFACE", parsed));
    EXPECT_EQ(parsed, clBtnFace);
    // A failed lookup is reported by the return value.
    EXPECT_FALSE(IdentToColor("clNoSuch", parsed));
}

TEST(Fonts, SizeAndHeightAndOneChangePerAssign) {
    TFont f;
    f.SetSize(9);
    // (9 * 96 + 36) / 72 is 12 in whole numbers, stored as a negative height.
    EXPECT_EQ(f.Height(), -12);
    f.SetHeight(-13);
    EXPECT_EQ(f.Size(), 10);
    int changes = 0;
    f.OnChange = TNotifyEvent::From([&](TObject*) { ++changes; });
    TFont other;
    other.SetStyle(fsBold | fsUnderline);
    other.SetColor(clRed);
    // Style and colour both differ, yet the handler must run just once.
    f.Assign(other);
    EXPECT_EQ(changes, 1);
    f.Assign(other);
    EXPECT_EQ(changes, 1);  // nothing differs
    EXPECT_TRUE(f.SameValues(other));
}

TEST(Fonts, TextWidthCountsWideCharactersAsFullCells) {
    TFont f;  // height -12
    EXPECT_EQ(TextWidth(f, "ab"), 12);
    // Two characters of three bytes each: the width counts characters at 12 pixels, not bytes.
    EXPECT_EQ(TextWidth(f, "中文"), 24);
    f.SetStyle(fsBold);
    EXPECT_EQ(TextWidth(f, "a中"), 6 + 12 + 2);
}

std::vector<std::uint8_t> Bitmap(int w, int h) {
    // The two headers alone, 14 + 40 bytes, with no pixels. Width and height fill just their
    // lowest byte, so they must stay below 256.
    std::vector<std::uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[18] = static_cast<std::uint8_t>(w);
    b[22] = static_cast<std::uint8_t>(h);
    return b;
}

TEST(Pictures, StoredDataLosesItsClassNameAndLengthPrefixes) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        int width, height;
        std::size_t size;
    };
    std::vector<std::uint8_t> withClass = {7, 'T', 'B', 'i', 't', 'm', 'a', 'p'};
    std::vector<std::uint8_t> bmp = Bitmap(3, 4);
    std::vector<std::uint8_t> named = withClass;
    named.insert(named.end(), bmp.begin(), bmp.end());
    std::vector<std::uint8_t> sized = withClass;
    // The bitmap's length, 54, as four bytes with the lowest first; SetData drops it once the
    // class name is gone.
    sized.insert(sized.end(), {54, 0, 0, 0});
    sized.insert(sized.end(), bmp.begin(), bmp.end());
    // The three bitmap forms must end as the same 54 bytes, while data without a valid class name
    // keeps its full length.
    const Case cases[] = {
        {"plain bitmap", bmp, 3, 4, 54},
        {"class name first", named, 3, 4, 54},
        {"class name and length", sized, 3, 4, 54},
        {"not a bitmap", {1, 2, 3}, 0, 0, 3},
        {"one byte", {5}, 0, 0, 1},
        {"empty", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TPicture p;
        p.SetData(c.data);
        EXPECT_EQ(p.Width(), c.width) << c.what;
        EXPECT_EQ(p.Height(), c.height) << c.what;
        EXPECT_EQ(p.Data().size(), c.size) << c.what;
    }
}

}  // namespace
