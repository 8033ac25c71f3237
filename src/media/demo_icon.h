// The program's icon: a gold Z with its shadow over a night sky with stars, drawn as 16 x 16
// pixel art in the demo's font and palette style and enlarged by whole factors.
#pragma once

#include "media/indexed_image.h"

namespace media::demo {

inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon at `size` x `size` pixels (a size of kIconSizes), with its palette in *palette.
IndexedImage icon_image(int size, DacPalette* palette);

}  // namespace media::demo
