/*
 * Collects the generated demo media as pairs of relative path and bytes, then puts them under a
 * directory twice over: as loose files and inside one resource pack. write_demo_media drives the
 * work: it takes the list from demo_media_files, writes each entry and moves its bytes into the
 * pack source. The configuration file is written on its own and does not go into the pack.
 */
#include "media/demo_media.h"

#include <stdexcept>

#include "media/demo_scenes.h"
#include "media/host_file.h"
#include "media/pack_builder.h"
#include "media/zolkvar.h"
#include "platform/utf8.h"

namespace media {

std::vector<DemoFile> demo_media_files(std::string* speech_engine) {
  const char* engine = "";
  std::vector<DemoFile> files = {
      {"songs/v2intro.cmf", demo::intro_song()},
      {"introgra/v2intro1.ani", demo::intro1_harbour()},
      {"samples/intro.voc", demo::intro_speech(&engine)},
      {"introgra/v2intro2.ani", demo::intro2_sunrise()},
      {"introgra/v2intro3.ani", demo::intro3_rocket()},
      {"introgra/v2intro5.ani", demo::intro5_logo()},
      {"introgra/v2intro6.ani", demo::corner_ornament()},
      {"introgra/v2intro7.ani", demo::backdrop()},
      {"introgra/introptr.gra", demo::pointer_sheet()},
      {"introgra/introlbs.gra", demo::showcase_sheet_lbs()},
      {"introgra/introadg.gra", demo::showcase_sheet_adg()},
      {"introgra/intropic.pic", demo::title_picture()},
      {"introgra/introtxt.gra", demo::credits_sheet_txt()},
      {"introgra/introcrd.gra", demo::credits_sheet_crd()},
  };
  // intro_speech sets engine while the list above is being initialised, so the name can be copied
  // out only after that.
  if (speech_engine) *speech_engine = engine;
  return files;
}

std::vector<uint8_t> demo_zolkvar() { return write_zolkvar({{"SB_IO", 0x220}, {"SB_INT", 7}, {"MUSIK", 1}}); }

namespace {

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
  std::filesystem::create_directories(path.parent_path());
  write_output_file(platform::utf8_of(path), data);
}

}  // namespace

DemoWriteResult write_demo_media(const std::filesystem::path& dir) {
  DemoWriteResult result;
  std::filesystem::create_directories(dir);
  PackSource pack;
  for (DemoFile& f : demo_media_files(&result.speech_engine)) {
    write_file(dir / f.path, f.data);
    result.written.push_back(f.path);
    // The bytes are moved away here, so the loose file has to be written first; the path is
    // copied, as both lists keep it.
    pack.files.push_back({f.path, std::move(f.data)});
  }
  write_file(dir / "ZOLKVAR.DAT", demo_zolkvar());
  result.written.push_back("ZOLKVAR.DAT");
  write_file(dir / "zolkdata.PC", build_pack(pack));
  result.written.push_back("zolkdata.PC");
  return result;
}

}  // namespace media
