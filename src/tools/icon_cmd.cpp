// zolktool icon DIR: writes the program's icon in the hicolor theme's sizes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/demo_icon.h"
#include "media/indexed_png.h"
#include "platform/utf8.h"
#include "tools/command.h"

namespace tools {

// Draws the icon anew for each size in kIconSizes and prints each path once its file is written.
// The first failure ends the command, leaving the sizes already written in place.
int cmd_icon(const Args& args) {
  if (wants_help(args)) {
    std::printf(
        "usage: zolktool icon DIR\n"
        "\n"
        "Writes the program's icon, a gold Z over a night sky, as DIR/NxN/apps/zolk.png for\n"
        "the sizes of the hicolor icon theme (16 to 256 pixels), ready to be installed under\n"
        "share/icons/hicolor.\n");
    return 0;
  }
  if (args.size() != 1) throw UsageError("give one directory");
  for (int size : media::demo::kIconSizes) {
    // Size 16 goes to DIR/16x16/apps, the layout in which icon themes are searched.
    const std::filesystem::path dir =
        platform::path_from_utf8(args[0]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    // Creates the missing parents too, DIR among them. Directories that exist already are no
    // error, so the command can be run again.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw ToolError("cannot create " + platform::utf8_of(dir) + ": " + ec.message());
    media::DacPalette palette;
    // icon_image fills the palette as well, so it has to run before the PNG is written.
    const media::IndexedImage image = media::demo::icon_image(size, &palette);
    std::string error;
    const std::string path = platform::utf8_of(dir / "zolk.png");
    if (!media::write_indexed_png(path, image, palette, &error)) throw ToolError(error);
    std::printf("%s\n", path.c_str());
  }
  return 0;
}

}  // namespace tools
