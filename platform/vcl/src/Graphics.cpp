/*
 * Turns colour values into RGB, HTML text and identifiers, keeps font values, estimates text size
 * and holds picture bytes with their dimensions. The identifier table feeds both lookup
 * directions: a lower-case map for names, a plain scan for values. Font setters compare before
 * they store, so OnChange fires on a real difference. Pictures take their bytes from a caller or
 * from a shared registry keyed by upper-case name, which has to be filled before a picture is
 * loaded by name. The pixel size is read again before listeners hear of new data.
 */
#include "vcl/Graphics.h"

#include <array>
#include <cstdio>
#include <map>

#include "base/Exceptions.h"
#include "base/StrUtils.h"

namespace {
// The classic Windows scheme, indexed as the system colour numbers.
constexpr std::array<TColor, 25> kSystemRgb = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
};

// Built once, on the first call, with lower-case keys; a lookup must lower-case its argument too,
// or it finds nothing.
const std::map<String, TColor>& ColorByName() {
    static const std::map<String, TColor> map = [] {
        std::map<String, TColor> m;
        for (const auto& [name, value] : ColorIdents()) m[LowerCase(name)] = value;
        return m;
    }();
    return map;
}
}  // namespace

// Order matters to ColorToIdent, which returns the first entry whose value matches. A new colour
// added here is picked up by both lookup directions.
const std::vector<std::pair<const char*, int>>& ColorIdents() {
    static const std::vector<std::pair<const char*, int>> idents = {
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clOlive", clOlive},
        {"clNavy", clNavy},
        {"clPurple", clPurple},
        {"clTeal", clTeal},
        {"clGray", clGray},
        {"clSilver", clSilver},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clYellow", clYellow},
        {"clBlue", clBlue},
        {"clFuchsia", clFuchsia},
        {"clAqua", clAqua},
        {"clWhite", clWhite},
        {"clMoneyGreen", clMoneyGreen},
        {"clSkyBlue", clSkyBlue},
        {"clCream", clCream},
        {"clMedGray", clMedGray},
        {"clNone", clNone},
        {"clDefault", clDefault},
        {"clScrollBar", clScrollBar},
        {"clBackground", clBackground},
        {"clActiveCaption", clActiveCaption},
        {"clInactiveCaption", clInactiveCaption},
        {"clMenu", clMenu},
        {"clWindow", clWindow},
        {"clWindowFrame", clWindowFrame},
        {"clMenuText", clMenuText},
        {"clWindowText", clWindowText},
        {"clCaptionText", clCaptionText},
        {"clActiveBorder", clActiveBorder},
        {"clInactiveBorder", clInactiveBorder},
        {"clAppWorkSpace", clAppWorkSpace},
        {"clHighlight", clHighlight},
        {"clHighlightText", clHighlightText},
        {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow},
        {"clGrayText", clGrayText},
        {"clBtnText", clBtnText},
        {"clInactiveCaptionText", clInactiveCaptionText},
        {"clBtnHighlight", clBtnHighlight},
        {"cl3DDkShadow", cl3DDkShadow},
        {"cl3DLight", cl3DLight},
        {"clInfoText", clInfoText},
        {"clInfoBk", clInfoBk},
    };
    return idents;
}

TColor ColorToRGB(TColor color) {
    auto u = static_cast<std::uint32_t>(color);
    // A top byte of FF marks a system colour and the low byte is its index: 0xFF00000F is index
    // 15, which gives RGB(240, 240, 240). An index past the 25 entries, such as 200, gives black
    // instead of reading beyond the table.
    if ((u & 0xFF000000u) == 0xFF000000u) {
        unsigned index = u & 0xFFu;
        return index < kSystemRgb.size() ? kSystemRgb[index] : clBlack;
    }
    return color;
}

String ColorToHtml(TColor color) {
    // These two have words of their own, so they must be caught before the value is resolved and
    // printed as digits.
    if (color == clNone) return "none";
    if (color == clDefault) return "default";
    auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    // #RRGGBB: red is the low byte.
    static const char kHex[] = "0123456789ABCDEF";
    // Seven characters with no terminator, which is why the String below is built with an explicit
    // length.
    char buf[7] = {'#'};
    for (int i = 0; i < 3; ++i) {
        // Red comes out first: clRed is 0x0000FF, so i = 0 yields FF for buf[1] and buf[2], and
        // the other two rounds yield 00, giving #FF0000.
        const std::uint32_t byte = (rgb >> (8 * i)) & 0xFF;
        buf[1 + 2 * i] = kHex[byte >> 4];
        buf[2 + 2 * i] = kHex[byte & 0xF];
    }
    return String(buf, sizeof buf);
}

// Case is ignored. On an unknown name color keeps the value the caller had in it.
bool IdentToColor(const String& ident, TColor& color) {
    auto it = ColorByName().find(LowerCase(ident));
    if (it == ColorByName().end()) return false;
    color = it->second;
    return true;
}

String ColorToIdent(TColor color) {
    // Compares the raw value without resolving it, so a system colour is found under its own name.
    // A colour with no entry gives an empty string.
    for (const auto& [name, value] : ColorIdents())
        if (value == color) return name;
    return {};
}

void TFont::SetName(const String& v) {
    // Setting the same value again must stay silent; the other setters follow the same rule.
    if (v == name_) return;
    name_ = v;
    Changed();
}
void TFont::SetHeight(int v) {
    if (v == height_) return;
    height_ = v;
    Changed();
}
int TFont::Size() const {
    // Height = -Size * 96 / 72, rounded as the framework rounds it.
    int h = height_ < 0 ? -height_ : height_;
    // The 48 is half the divisor, for rounding: height 13 gives (936 + 48) / 96 = 10, and height
    // 12 gives 912 / 96 = 9.
    return (h * 72 + 48) / 96;
}
void TFont::SetSize(int points) {
    // Stored negative, with 36 as the rounding half: 9 points give (864 + 36) / 72 = 12, so the
    // height is -12. Size() turns that back into 9. Going through SetHeight keeps the check for an
    // unchanged value.
    SetHeight(-((points * 96 + 36) / 72));
}
void TFont::SetColor(TColor v) {
    if (v == color_) return;
    color_ = v;
    Changed();
}
void TFont::SetStyle(TFontStyles v) {
    if (v == style_) return;
    style_ = v;
    Changed();
}
void TFont::SetCharset(int v) {
    if (v == charset_) return;
    charset_ = v;
    Changed();
}
// Copies values only: OnChange stays with its own font and nothing is announced. A new field must
// be added here and in SameValues, or Assign would miss it.
void TFont::CopyValues(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    charset_ = other.charset_;
}
bool TFont::SameValues(const TFont& other) const {
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ &&
           style_ == other.style_ && charset_ == other.charset_;
}
void TFont::Assign(const TFont& other) {
    // Comparing all the fields first allows a single notification however many of them differ, and
    // none when they agree.
    if (this == &other || SameValues(other)) return;
    CopyValues(other);
    Changed();
}
void TFont::Changed() {
    if (OnChange) OnChange(this);
}

int TextHeight(const TFont& font) {
    return font.Height() < 0 ? -font.Height() : font.Height();
}

// An estimate from the font height alone: a one-byte character takes half the height rounded up, a
// longer one the full height, and bold adds one pixel each. At height 12, bold "a中" is 6 + 1 + 12
// + 1 = 20.
int TextWidth(const TFont& font, const String& text) {
    int h = TextHeight(font);
    int width = 0;
    bool bold = font.Style() & fsBold;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence: 中 starts with E4, so 3 bytes are
        // stepped over. A sequence cut short at the end moves i past the size, which simply ends
        // the loop.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += c < 0x80 ? (h + 1) / 2 : h;
        if (bold) ++width;
        i += len;
    }
    return width;
}

namespace {
std::map<String, std::vector<std::uint8_t>>& BitmapResources() {
    // Created on first use, so registrations made during static initialisation find the map ready.
    static std::map<String, std::vector<std::uint8_t>> map;
    return map;
}
}  // namespace

void RegisterBitmapResource(const String& name, std::vector<std::uint8_t> data) {
    // Registering a name again, in whatever case, replaces the earlier bytes.
    BitmapResources()[UpperCase(name)] = std::move(data);
}
bool HasBitmapResource(const String& name) {
    return BitmapResources().count(UpperCase(name)) != 0;
}

void TPicture::SetData(std::vector<std::uint8_t> data) {
    // Stored picture data starts with the graphic's class name as a short string.
    if (!data.empty() && data[0] > 0 && data[0] < data.size() && data[1] == 'T') {
        std::size_t n = data[0];
        // Removes the length byte and the name: 7 followed by "TBitmap" is 8 bytes.
        data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n + 1));
        // A bitmap's stream carries its size as a 32-bit prefix.
        if (data.size() >= 6 && !(data[0] == 'B' && data[1] == 'M') && data[4] == 'B' && data[5] == 'M')
            data.erase(data.begin(), data.begin() + 4);
    }
    data_ = std::move(data);
    resourceName_.clear();
    // Must come before OnChange, so that a handler already sees the new width and height.
    ReadSize();
    if (OnChange) OnChange(this);
}

void TPicture::LoadFromResourceName(const String& name) {
    auto it = BitmapResources().find(UpperCase(name));
    // Thrown before any member changes, so a failed load leaves the old picture in place.
    if (it == BitmapResources().end()) throw EResNotFound("找不到资源 " + name);
    // A copy: the registry keeps its bytes for further loads.
    data_ = it->second;
    resourceName_ = name;
    ReadSize();
    if (OnChange) OnChange(this);
}

void TPicture::Clear() {
    // Clearing an empty picture raises no event.
    if (data_.empty() && resourceName_.empty()) return;
    data_.clear();
    resourceName_.clear();
    width_ = height_ = 0;
    if (OnChange) OnChange(this);
}

void TPicture::ReadSize() {
    // Data that is not a bitmap, or is too short for the header fields, is left with size 0 by 0.
    width_ = height_ = 0;
    // BITMAPFILEHEADER (14 bytes) then BITMAPINFOHEADER: width at 18, height at 22.
    if (data_.size() >= 26 && data_[0] == 'B' && data_[1] == 'M') {
        // Reads four bytes, lowest first. The top byte is widened to unsigned before its shift,
        // since a value of 128 or more would reach the sign bit of an int.
        auto i32 = [&](std::size_t at) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(data_[at]) | (data_[at + 1] << 8) |
                                             (data_[at + 2] << 16) |
                                             (static_cast<std::uint32_t>(data_[at + 3]) << 24));
        };
        width_ = i32(18);
        int h = i32(22);
        // A negative height marks rows stored from the top down; the sign is dropped because the
        // picture reports a plain size.
        height_ = h < 0 ? -h : h;
    }
}
