// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clip/AnimateCtrl.h"

#include <QFile>
#include <QPainter>
#include <algorithm>

#include "ui/clip/AviReader.h"
#include "ui/clip/ProgramResources.h"

CAnimateCtrl::CAnimateCtrl(QWidget* parent, int styles) : QWidget(parent), styles_(styles) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &CAnimateCtrl::Advance);
}

bool CAnimateCtrl::Open(int resourceId) {
  timer_.stop();
  frames_.clear();
  frameMicroseconds_ = 0;
  from_ = to_ = repeat_ = current_ = 0;
  update();
  if (resourceId == 0) return true;

  const QString path = ClipResourcePath(resourceId);
  if (path.isEmpty()) return false;
  EnsureProgramResources();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const AviTransparency transparency =
      (styles_ & Transparent) ? AviTransparency::FirstPixel : AviTransparency::Opaque;
  AviReadResult read = AviReader::Read(bytes, transparency);
  if (!read.Ok()) return false;

  for (const QImage& frame : read.clip.frames) {
    frames_.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  frameMicroseconds_ = read.clip.frameMicroseconds;
  // The dialog hides the control when a search ends and never shows it again itself. Opening a
  // clip undoes such a hide, so the animation is back when the next search starts; a control
  // that nobody has shown or hidden yet is left to its parent.
  if (testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden()) show();
  if (styles_ & AutoPlay) return Play(0, -1, -1);
  return true;
}

bool CAnimateCtrl::Play(int from, int to, int repeat) {
  if (frames_.empty()) return false;
  const int last = FrameCount() - 1;
  if (to == -1) to = last;
  if (from < 0 || from > last || to < from || to > last || repeat < -1) return false;
  from_ = from;
  to_ = to;
  repeat_ = repeat;
  current_ = from;
  update();
  // Repeat 0 only shows the first frame of the range.
  if (repeat == 0) {
    timer_.stop();
    return true;
  }
  timer_.start(std::max(1, frameMicroseconds_ / 1000));
  return true;
}

bool CAnimateCtrl::Stop() {
  timer_.stop();
  return IsOpen();
}

void CAnimateCtrl::Advance() {
  if (current_ < to_) {
    ++current_;
  } else if (repeat_ == -1 || --repeat_ > 0) {
    current_ = from_;
  } else {
    timer_.stop();  // the last pass ends on its last frame
    return;
  }
  update();
}

// The frame is drawn centred and the control keeps its size, with or without the Centre style:
// the dialog places its controls in dialog units, and a control that grew to the frame could
// cover its neighbours. A frame larger than the control loses its edges.
void CAnimateCtrl::paintEvent(QPaintEvent*) {
  if (frames_.empty()) return;
  const QImage& frame = frames_[static_cast<std::size_t>(current_)];
  QPainter painter(this);
  painter.drawImage((width() - frame.width()) / 2, (height() - frame.height()) / 2, frame);
}
