// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <vector>

#include "ui/clip/AnimateCtrl.h"

namespace {

// Exercises the animation control with a clip of 29 frames: opening and closing, playing a range,
// stopping, painting and visibility. Playback moves on while events are processed, so the tests
// run the event loop themselves and watch the current frame, giving up after five seconds. The
// painting tests lay the control on a red parent and read pixels from a grab of that parent, where
// red means that the control left the spot see-through.
constexpr int kClip = 1200;
constexpr int kClipFrames = 29;
constexpr int kDeadlineMilliseconds = 5000;
constexpr QRgb kParentColour = 0xFFFF0000;

// The frames shown while the control plays, each once, until it stops or the deadline passes.
std::vector<int> FramesUntilStopped(const CAnimateCtrl& control) {
  // Starts with the frame already shown, so call it straight after Play. Only changes are added:
  // two passes over 26 to 28 give six entries, but repeats of a single frame would give one.
  std::vector<int> shown{control.CurrentFrame()};
  QElapsedTimer clock;
  clock.start();
  while (control.IsPlaying() && clock.elapsed() < kDeadlineMilliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (control.CurrentFrame() != shown.back()) shown.push_back(control.CurrentFrame());
  }
  return shown;
}

// A red parent, so that see-through pixels of the control show red.
struct Scene {
  explicit Scene(int styles, QSize size = {80, 50}) : control(&parent, styles) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgb(kParentColour));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    // Leaves ten pixels of parent on every side, so a control of 80 by 50 gets a parent of 100 by
    // 70.
    parent.resize(size + QSize(20, 20));
    control.setGeometry(QRect(QPoint(10, 10), size));
  }
  // Takes the control's own coordinates and adds the margin of ten.
  QRgb At(int x, int y) { return parent.grab().toImage().pixel(x + 10, y + 10); }

  // Must stay ahead of the control, which is built with a pointer to it. Destruction runs the
  // other way, so the control has left its parent before the parent would delete its children.
  QWidget parent;
  CAnimateCtrl control;
};

TEST(AnimateCtrl, OpenAutoplaysTheClipWithoutEnd) {
  CAnimateCtrl control;
  ASSERT_TRUE(control.Open(kClip));
  EXPECT_TRUE(control.IsOpen());
  EXPECT_EQ(control.FrameCount(), kClipFrames);
  EXPECT_TRUE(control.IsPlaying());
  EXPECT_EQ(control.CurrentFrame(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return control.CurrentFrame() >= 2; }, kDeadlineMilliseconds));
  EXPECT_TRUE(control.IsPlaying());

  // Clip 0 closes the control and counts as success, unlike an unknown clip.
  ASSERT_TRUE(control.Open(0));
  EXPECT_FALSE(control.IsOpen());
  EXPECT_FALSE(control.IsPlaying());
  EXPECT_EQ(control.FrameCount(), 0);
  EXPECT_FALSE(control.Play(0, -1, -1)) << "nothing to play";
  EXPECT_FALSE(control.Stop());
}

TEST(AnimateCtrl, UnknownClipFailsAndLeavesTheControlClosed) {
  CAnimateCtrl control(nullptr, CAnimateCtrl::Transparent);
  ASSERT_TRUE(control.Open(kClip));
  // A failed open also drops the clip that was open before it.
  EXPECT_FALSE(control.Open(1201));
  EXPECT_FALSE(control.IsOpen());
  EXPECT_FALSE(control.IsPlaying());
}

TEST(AnimateCtrl, PlayChecksItsRange) {
  CAnimateCtrl control(nullptr, CAnimateCtrl::Transparent);
  ASSERT_TRUE(control.Open(kClip));
  EXPECT_FALSE(control.IsPlaying()) << "no autoplay style";
  struct Case {
    int from;
    int to;
    int repeat;
    bool accepted;
  };
  // Valid frames are 0 to 28. An end of -1 stands for the last frame and a repeat of -1 for
  // playing without end, so -2 is refused, as are a range that runs backwards and a frame of 29.
  const Case cases[] = {
      {0, -1, -1, true},  {28, 28, 1, true}, {3, 9, 5, true},   {-1, 5, 1, false},
      {29, -1, 1, false}, {5, 4, 1, false},  {0, 29, 1, false}, {0, -1, -2, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.from << ".." << test.to << " x" << test.repeat);
    EXPECT_EQ(control.Play(test.from, test.to, test.repeat), test.accepted);
    if (test.accepted) {
      EXPECT_EQ(control.CurrentFrame(), test.from);
    }
    control.Stop();
  }
}

TEST(AnimateCtrl, RepeatCountPlaysTheRangeThatOftenAndEndsOnItsLastFrame) {
  CAnimateCtrl control(nullptr, CAnimateCtrl::Transparent);
  ASSERT_TRUE(control.Open(kClip));
  ASSERT_TRUE(control.Play(26, -1, 2));
  // The second pass starts again at 26, and playback rests on 28 instead of going back to the
  // start.
  EXPECT_EQ(FramesUntilStopped(control), (std::vector<int>{26, 27, 28, 26, 27, 28}));
  EXPECT_FALSE(control.IsPlaying());

  ASSERT_TRUE(control.Play(10, 11, 1));
  EXPECT_EQ(FramesUntilStopped(control), (std::vector<int>{10, 11}));

  ASSERT_TRUE(control.Play(7, 20, 0));
  EXPECT_FALSE(control.IsPlaying()) << "no pass: the range's first frame only";
  EXPECT_EQ(control.CurrentFrame(), 7);
}

TEST(AnimateCtrl, StopKeepsTheFrameShown) {
  CAnimateCtrl control;
  ASSERT_TRUE(control.Open(kClip));
  ASSERT_TRUE(QTest::qWaitFor([&] { return control.CurrentFrame() >= 1; }, kDeadlineMilliseconds));
  EXPECT_TRUE(control.Stop());
  const int stopped = control.CurrentFrame();
  EXPECT_FALSE(control.IsPlaying());
  // Gives a frame change that was already due the chance to happen, which would show that stopping
  // came too late.
  QCoreApplication::processEvents();
  EXPECT_EQ(control.CurrentFrame(), stopped);
  EXPECT_TRUE(control.Play(stopped, -1, 1)) << "the clip stays open";
}

TEST(AnimateCtrl, TransparentStyleShowsThroughTheFirstPixelsColour) {
  // Without the autoplay style the control holds frame 0, so the sampled pixels cannot change
  // during the test.
  Scene clear(CAnimateCtrl::Transparent);
  ASSERT_TRUE(clear.control.Open(kClip));
  EXPECT_EQ(clear.At(0, 0), kParentColour);
  // The left server's outline, drawn in an opaque colour.
  EXPECT_NE(clear.At(13, 20), kParentColour);

  Scene opaque(0);
  ASSERT_TRUE(opaque.control.Open(kClip));
  EXPECT_EQ(opaque.At(0, 0), 0xFFF0F0F0u);
  EXPECT_EQ(opaque.At(13, 20), clear.At(13, 20));

  ASSERT_TRUE(opaque.control.Open(0));
  EXPECT_EQ(opaque.At(0, 0), kParentColour) << "a closed control draws nothing";
}

TEST(AnimateCtrl, FrameIsCentredInALargerControl) {
  // The clip's 80 by 50 picture leaves ten pixels on each side, so it covers x from 10 to 89 and y
  // from 10 to 59; the four points lie just inside and just outside two corners.
  Scene scene(0, {100, 70});
  ASSERT_TRUE(scene.control.Open(kClip));
  EXPECT_EQ(scene.At(9, 9), kParentColour);
  EXPECT_EQ(scene.At(10, 10), 0xFFF0F0F0u);
  EXPECT_EQ(scene.At(89, 59), 0xFFF0F0F0u);
  EXPECT_EQ(scene.At(90, 60), kParentColour);
}

TEST(AnimateCtrl, OpeningAClipUndoesAHide) {
  Scene scene(CAnimateCtrl::Transparent | CAnimateCtrl::AutoPlay);
  scene.parent.show();
  ASSERT_TRUE(scene.control.isVisible());
  // Closed first, so that the open after the hide is one that closes an already closed control and
  // must leave it hidden.
  scene.control.Open(0);
  scene.control.hide();
  ASSERT_TRUE(scene.control.Open(0));
  EXPECT_FALSE(scene.control.isVisible()) << "closing does not show";
  ASSERT_TRUE(scene.control.Open(kClip));
  EXPECT_TRUE(scene.control.isVisible());

  CAnimateCtrl alone;
  ASSERT_TRUE(alone.Open(kClip));
  EXPECT_FALSE(alone.isVisible()) << "a control never shown is not made a window of its own";
}

}  // namespace
