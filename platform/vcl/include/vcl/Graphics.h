#pragma once
// Colours, fonts, pictures and text measurement, without a display: fonts and pictures are plain values,
// and text is measured by a fixed metric so that layouts come out the same on every machine.
#include <cstdint>
#include <vector>

#include "base/Method.h"
#include "base/Object.h"
#include "base/Text.h"

// 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the index), or one of the two specials.
using TColor = std::int32_t;

constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(index));
}
constexpr TColor RGB(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value a colour stands for (system colours by the classic Windows scheme); clNone and
// clDefault map to themselves.
TColor ColorToRGB(TColor color);
// "#RRGGBB" for renderers; "none" / "default" for the two specials.
String ColorToHtml(TColor color);
// Identifier tables: "clRed" <-> clRed.
bool IdentToColor(const String& ident, TColor& color);
String ColorToIdent(TColor color);  // empty when the colour has no name
const std::vector<std::pair<const char*, int>>& ColorIdents();

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TFont : public TObject {
  public:
    TFont() = default;
    TFont(const TFont& other) : TObject() { CopyValues(other); }
    TFont& operator=(const TFont& other) {
        Assign(other);
        return *this;
    }

    const String& Name() const { return name_; }
    void SetName(const String& v);
    // Negative: character height in pixels, as form resources store it; positive: cell height.
    int Height() const { return height_; }
    void SetHeight(int v);
    int Size() const;  // points at 96 dots per inch
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles v);
    int Charset() const { return charset_; }
    void SetCharset(int v);

    void Assign(const TFont& other);  // one OnChange when anything differs
    bool SameValues(const TFont& other) const;

    TNotifyEvent OnChange;  // Sender is the font

  private:
    void CopyValues(const TFont& other);
    void Changed();

    String name_ = "宋体";
    int height_ = -12;
    TColor color_ = clWindowText;
    TFontStyles style_ = 0;
    int charset_ = 1;  // DEFAULT_CHARSET
};

// Width in pixels of text in a font: characters outside ASCII take the font's character height, ASCII
// characters half of it, bold adds one pixel per character. Not a real font metric, but stable.
int TextWidth(const TFont& font, const String& text);
int TextHeight(const TFont& font);

// A bitmap as bytes (the stored picture data) with its size; nothing is decoded but the size of a
// Windows bitmap, which is read from its header when present.
class TPicture : public TObject {
  public:
    bool Empty() const { return data_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<std::uint8_t>& Data() const { return data_; }
    // The bytes of a resource's picture data; a leading class name ("TBitmap") is skipped.
    void SetData(std::vector<std::uint8_t> data);
    // A named bitmap resource of the module; EResNotFound when it was never registered.
    void LoadFromResourceName(const String& name);
    const String& ResourceName() const { return resourceName_; }
    void Clear();

    TNotifyEvent OnChange;

  private:
    void ReadSize();
    std::vector<std::uint8_t> data_;
    String resourceName_;
    int width_ = 0;
    int height_ = 0;
};

class EResNotFound : public Exception {
    using Exception::Exception;
};

// Bitmap resources of the module ("MAP_TOOLS"), registered once at start-up from embedded data.
void RegisterBitmapResource(const String& name, std::vector<std::uint8_t> data);
bool HasBitmapResource(const String& name);
