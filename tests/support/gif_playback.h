// Test support: an animated GIF decoded with giflib and composed as a viewer shows it, each
// picture with its start time in centiseconds. Link giflib (gif) to use it.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The GIF's images composed as a decoder shows them, with their start times in centiseconds.
struct GifPlayback {
  int width = 0, height = 0;
  std::vector<std::pair<int64_t, std::vector<uint32_t>>> pictures;  // start, canvas
  int64_t total_cs = 0;
  bool loops_forever = false;
};

inline GifPlayback play_gif(const std::filesystem::path& file) {
  GifPlayback out;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &err);
  if (!gif) return out;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &err);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<uint32_t> canvas(static_cast<size_t>(out.width) * out.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    for (int e = 0; e < im.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = im.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(b.Bytes), 11) == "NETSCAPE2.0" &&
          e + 1 < im.ExtensionBlockCount && im.ExtensionBlocks[e + 1].ByteCount >= 3)
        out.loops_forever =
            im.ExtensionBlocks[e + 1].Bytes[1] == 0 && im.ExtensionBlocks[e + 1].Bytes[2] == 0;
    }
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    EXPECT_TRUE(im.ImageDesc.ColorMap) << "image " << i << " has no local colour table";
    for (int y = 0; y < im.ImageDesc.Height; ++y)
      for (int x = 0; x < im.ImageDesc.Width; ++x) {
        const GifColorType c = map->Colors[im.RasterBits[y * im.ImageDesc.Width + x]];
        canvas[static_cast<size_t>(im.ImageDesc.Top + y) * out.width + im.ImageDesc.Left + x] =
            uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
      }
    out.pictures.emplace_back(out.total_cs, canvas);
    out.total_cs += gcb.DelayTime;
  }
  DGifCloseFile(gif, &err);
  return out;
}

}  // namespace testing_support
