#include "host/sdl/view_geometry.h"

#include <gtest/gtest.h>

#include "host/sharp_scaler.h"

namespace host::sdl {
namespace {

TEST(ViewGeometry, ThePictureIsTheLargestCentredFourToThreeArea) {
  struct Case {
    int w, h;
    Rect want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},        // exactly 4:3
      {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
      {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
      {321, 240, {0, 0, 320, 240}},        // one spare column goes left of the centre
      {641, 481, {0, 0, 641, 481}},        // within a pixel of 4:3
      {0, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_rect(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(ViewGeometry, WindowPointsMapToPicturePixelsThroughTheAspectCorrection) {
  // 1920 x 1080: the picture is 1440 x 1080 at x 240; a 320 x 200 pixel is 4.5 x 5.4 window pixels.
  Rect picture = picture_rect(1920, 1080);
  struct Case {
    int x, y;
    int px, py;  // the 320 x 200 pixel under the point
  };
  const Case cases[] = {
      {240, 0, 0, 0}, {1679, 1079, 319, 199}, {960, 540, 160, 100}, {243, 4, 0, 0}, {245, 6, 1, 1}};
  for (const Case& c : cases) {
    auto p = picture_point(picture, c.x, c.y);
    ASSERT_TRUE(p) << c.x << "," << c.y;
    EXPECT_EQ(driver_coordinate(p->fx, 0, 319), c.px) << c.x;
    EXPECT_EQ(driver_coordinate(p->fy, 0, 199), c.py) << c.y;
  }
  EXPECT_FALSE(picture_point(picture, 239, 500));  // on the black bar
  EXPECT_FALSE(picture_point(picture, 1680, 500));
  EXPECT_FALSE(picture_point(picture, 500, 1080));
}

TEST(ViewGeometry, ThePictureSpansTheDriversWholeRange) {
  struct Case {
    double fraction;
    int16_t lo, hi, want;
  };
  const Case cases[] = {
      {0.0, 0, 639, 0},      {0.5, 0, 639, 320},    {0.9999, 0, 639, 639},  // the driver's default range
      {0.5, 0, 320, 160},    {0.9999, 0, 320, 320},                         // the title screen's range
      {0.25, 100, 199, 125}, {1.5, 0, 199, 199},    {-0.1, 0, 199, 0},      // clamped
      {0.5, 200, 0, 100},                                                   // bounds in either order
  };
  for (const Case& c : cases) EXPECT_EQ(driver_coordinate(c.fraction, c.lo, c.hi), c.want) << c.fraction;
}

TEST(ViewGeometry, SharpScalingEnlargesByWholeFactorsFirst) {
  EXPECT_EQ(prescale_factor(320, 1440), 4);
  EXPECT_EQ(prescale_factor(200, 1080), 5);
  EXPECT_EQ(prescale_factor(320, 320), 1);
  EXPECT_EQ(prescale_factor(320, 200), 1);  // never below 1: smaller windows are smoothed down
  EXPECT_EQ(prescale_factor(640, 1920), 3);
}

TEST(ViewGeometry, TheWindowStartsAtAComfortableSize) {
  EXPECT_EQ(window_size_for_scale(3).w, 960);
  EXPECT_EQ(window_size_for_scale(3).h, 720);
  EXPECT_EQ(comfortable_scale(1920, 1080), 3);  // 960 x 720
  EXPECT_EQ(comfortable_scale(3840, 2160), 4);
  EXPECT_EQ(comfortable_scale(1366, 768), 2);
  EXPECT_EQ(comfortable_scale(640, 480), 1);
}

TEST(ViewGeometry, AnAskedScaleIsKeptToWhatTheDesktopShows) {
  EXPECT_EQ(largest_fitting_scale(1024, 768), 3);   // 960 x 720; 4 would be 1280 x 960
  EXPECT_EQ(largest_fitting_scale(1920, 1050), 4);  // a panel takes 30 rows: 1280 x 960
  EXPECT_EQ(largest_fitting_scale(3840, 2160), 9);  // 2880 x 2160
  EXPECT_EQ(largest_fitting_scale(300, 200), 1);    // never below 1
}

}  // namespace
}  // namespace host::sdl
