// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <vector>

// The animation control: plays a frame range of an RLE8 AVI clip from the program's resources,
// a given number of times, centred in its rectangle. With the transparent style the colour of the
// clip's first pixel is see-through. It draws nothing while no clip is open.
class CAnimateCtrl : public QWidget {
  Q_OBJECT

 public:
  enum Style { Transparent = 0x2, AutoPlay = 0x4, Centre = 0x1 };

  explicit CAnimateCtrl(QWidget* parent = nullptr, int styles = Transparent | AutoPlay);

  // Opens clip resource resourceId (e.g. 1200); 0 closes the open clip. With the autoplay style
  // an opened clip plays at once, repeating without end.
  bool Open(int resourceId);
  // repeat -1: without end. to -1: the last frame.
  bool Play(int from, int to, int repeat);
  bool Stop();
  bool Close() { return Open(0); }

  bool IsOpen() const { return !frames_.empty(); }
  bool IsPlaying() const { return timer_.isActive(); }
  int CurrentFrame() const { return current_; }
  int FrameCount() const { return static_cast<int>(frames_.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Advance();

  int styles_;
  std::vector<QImage> frames_;
  int frameMicroseconds_ = 0;
  int from_ = 0;
  int to_ = 0;
  int repeat_ = 0;
  int current_ = 0;
  QTimer timer_;
};
