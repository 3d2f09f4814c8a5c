#pragma once
// Image lists: images of one size addressed by index.
#include <vector>

#include "base/Classes.h"
#include "vcl/Graphics.h"

class TCustomImageList : public TComponent {
  public:
    explicit TCustomImageList(TComponent* owner) : TComponent(owner) {}

    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; }
    int Height() const { return height_; }
    void SetHeight(int v) { height_ = v; }
    int Count() const { return static_cast<int>(images_.size()); }
    // The index of the added image.
    int Add(const TPicture& image);
    const TPicture& Images(int index) const;  // EListError out of bounds
    void Delete(int index);
    void Clear() { images_.clear(); }
    // Stored image data of a resource (a strip of Width x Height cells is kept as one picture).
    void SetBitmapData(std::vector<std::uint8_t> data);

  private:
    int width_ = 16;
    int height_ = 16;
    std::vector<TPicture> images_;
};

class TImageList : public TCustomImageList {
  public:
    using TCustomImageList::TCustomImageList;
};
