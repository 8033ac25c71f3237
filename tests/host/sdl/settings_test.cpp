/*
 * Checks how settings are parsed, merged and found on disk, where screenshots go by default, and
 * how the volume is stepped and applied. Environment variables come from a map instead of the
 * process, so the paths do not depend on who runs the tests. Files that have to exist are written
 * under a temporary config folder, which the fake XDG_CONFIG_HOME points to.
 */
#include "host/sdl/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "host/sdl/volume.h"
#include "support/fixture.h"

namespace host::sdl {
namespace {

using testing_support::TempDir;

// Looks names up in a map the returned function owns, and gives null for an unset variable as
// getenv does. The pointers lead into that map, so they are good only while the function object
// lives.
Environment fake_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(Settings, EveryKeyIsReadAndTheOptionsWinOverTheFile) {
  const Environment env = fake_env({{"HOME", "/home/ada"}});
  Settings file;
  std::string error;
  // One text covers a comment, blank line, CRLF ending, missing or extra spaces around the key and
  // value, and a ~ that is replaced by HOME.
  ASSERT_TRUE(
      parse_settings("# mine\n\nscale = 1\r\nfullscreen=yes\n  volume =  70 \n"
                     "capture-dir = ~/shots\nmute = off\n",
                     env, &file, &error))
      << error;
  EXPECT_EQ(file.scale, 1);
  EXPECT_EQ(file.fullscreen, true);
  EXPECT_EQ(file.volume, 70);
  EXPECT_EQ(file.capture_dir, std::filesystem::path("/home/ada/shots"));
  EXPECT_EQ(file.mute, false);

  Settings options;
  options.scale = 3;
  options.mute = true;
  // A field set in the options wins, so scale is 3 rather than 1; one left unset there, such as
  // volume, keeps the file's 70.
  const Settings s = merged(file, options);
  EXPECT_EQ(s.scale, 3);
  EXPECT_EQ(s.mute, true);
  EXPECT_EQ(s.volume, 70);
  EXPECT_EQ(s.fullscreen, true);
}

TEST(Settings, AWrongLineIsNamedAndNothingIsTaken) {
  const Environment env = fake_env({});
  const std::pair<const char*, const char*> cases[] = {
      {"scale = 0\n", "line 1: scale wants a whole number 1..16"},
      {"volume = 70\nvolume = 101\n", "line 2: volume wants a whole number 0..100"},
      {"fullscreen = maybe", "line 1: fullscreen wants yes or no"},
      {"\nscal = 2\n", "line 2: unknown setting 'scal'"},
      {"scale 2\n", "line 1: not 'key = value'"},
      {"scale = -1\n", "line 1: scale wants"},
      {"capture-dir =\n", "line 1: capture-dir wants a folder"},
  };
  for (const auto& [text, want] : cases) {
    Settings s;
    // A value set beforehand shows that a failed parse leaves the caller's scale as it was.
    s.scale = 5;
    std::string error;
    EXPECT_FALSE(parse_settings(text, env, &s, &error)) << text;
    // Finding the text at position 0 is a prefix test, so a case may give just the start of the
    // message.
    EXPECT_EQ(error.rfind(want, 0), 0u) << error;
    EXPECT_EQ(s.scale, 5);
  }
}

TEST(Settings, TheFileLivesUnderTheConfigHomeAndNeedNotExist) {
  TempDir dir;
  const Environment env = fake_env({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", dir.path().string()}});
  EXPECT_EQ(settings_path(env), dir.path() / "zolk" / "zolk.conf");
  EXPECT_EQ(settings_path(fake_env({{"HOME", "/home/ada"}})), "/home/ada/.config/zolk/zolk.conf");
  Settings s;
  std::string error;
  // A missing file counts as success and leaves the settings unset.
  EXPECT_TRUE(load_settings(settings_path(env), env, &s, &error));
  EXPECT_FALSE(s.scale);
  dir.write_text("zolk/zolk.conf", "scale=9\n");
  EXPECT_TRUE(load_settings(settings_path(env), env, &s, &error)) << error;
  EXPECT_EQ(s.scale, 9);
  dir.write_text("zolk/zolk.conf", "x = 1\n");
  EXPECT_FALSE(load_settings(settings_path(env), env, &s, &error));
  EXPECT_NE(error.find("zolk.conf, line 1: unknown setting 'x'"), std::string::npos) << error;
}

// A FIFO where a settings file goes is refused (or passed over) at once: the window does not
// wait for a writer before it opens.
TEST(Settings, AFifoForASettingsFileIsNotWaitedOn) {
  TempDir dir;
  const Environment env = fake_env({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", dir.path().string()}});
  std::filesystem::create_directories(dir.path() / "zolk");
  ASSERT_EQ(::mkfifo(settings_path(env).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir.path() / "user-dirs.dirs").c_str(), 0600), 0);
  Settings s;
  std::string error;
  // The two FIFOs end differently: the settings file is an error, while user-dirs.dirs is passed
  // over and the Pictures folder under HOME is used.
  EXPECT_FALSE(load_settings(settings_path(env), env, &s, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(default_capture_dir(env), "/home/ada/Pictures/zolk");
}

TEST(Settings, ScreenshotsGoToThePicturesFolder) {
  TempDir dir;
  EXPECT_EQ(default_capture_dir(fake_env({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", dir.path().string()}})),
            "/home/ada/Pictures/zolk");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next call reads it.
  std::ofstream(dir.path() / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(default_capture_dir(fake_env({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", dir.path().string()}})),
            "/home/ada/Bilder/zolk");
  // The variable wins over the entry in user-dirs.dirs, which in turn wins over HOME's Pictures
  // folder.
  EXPECT_EQ(default_capture_dir(fake_env({{"HOME", "/home/ada"},
                                          {"XDG_CONFIG_HOME", dir.path().string()},
                                          {"XDG_PICTURES_DIR", "/srv/pics"}})),
            "/srv/pics/zolk");
}

TEST(Volume, StepsStayInRangeAndTheGainFollowsTheSquare) {
  EXPECT_EQ(stepped_volume(100, 1), 100);
  EXPECT_EQ(stepped_volume(100, -1), 90);
  // A step is 10, so 5 would go to -5 and is held at 0.
  EXPECT_EQ(stepped_volume(5, -1), 0);
  int16_t s[4] = {10000, -10000, 32767, -32768};
  apply_volume(s, 4, 100);
  EXPECT_EQ(s[2], 32767);
  // Half volume is a gain of 0.5 * 0.5 = 0.25, hence 10000 becomes 2500 and -32768 becomes -8192.
  // Full volume before it left the samples unchanged.
  apply_volume(s, 4, 50);
  EXPECT_EQ(s[0], 2500);
  EXPECT_EQ(s[1], -2500);
  EXPECT_EQ(s[3], -8192);
  apply_volume(s, 4, 0);
  for (int16_t v : s) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace host::sdl
