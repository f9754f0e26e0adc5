/*
 * Paints a fixed desktop on an X display for the demonstrations to capture. A full-screen gradient
 * and two drawn windows go into the root picture, and two real windows sit on top: a clock and a
 * notes window that moves. Open finds the first monitor's area, using the whole screen if none is
 * listed, and calls Draw once. Draw creates the clock and notes windows, and ShowTime, StampPlace
 * and Step all rely on them. Afterwards ShowTime repaints the clock with a time and stamp,
 * StampPlace gives the stamp's screen position, and Step moves the notes window one step.
 */
#include "client/app/demo/desktop_picture.h"

#include <cstdio>
#include <vector>

#include "client/app/demo/frame_measures.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace {

// The notes window's size; Step's travel is the monitor width less kMoverWidth.
constexpr int kMoverWidth = 360;
constexpr int kMoverHeight = 220;

// 400 is the default weight; titles use 700.
vz::TextStyle Style(double size, vz::Color color, int weight = 400) {
  vz::TextStyle style;
  style.font.pixel_size = size;
  style.font.weight = weight;
  style.color = color;
  return style;
}

// A window as a desktop shows one: frame, title bar, title and lines of text.
void DrawWindow(vz::Canvas& canvas, const vz::Rect& box, const char* title, vz::Color bar,
                const char* const* lines, int line_count) {
  canvas.FillRect(box, 0xFFF7F7F2);
  canvas.StrokeRect(box, 0xFF404040, 1);
  // The title bar is 27 pixels high, inside the 1-pixel frame.
  canvas.FillRect(vz::Rect{box.left + 1, box.top + 1, box.right - 1, box.top + 28}, bar);
  canvas.DrawText(title, vz::Rect{box.left + 10, box.top + 5, box.right - 10, box.top + 27},
                  Style(15, 0xFFFFFFFF, 700));
  for (int i = 0; i < line_count; ++i) {
    // Lines start 40 pixels down and are 22 apart. A line whose 20-pixel box would pass the bottom
    // ends the list: in a box 150 tall the fifth line, at top+128, ends at 148 and is drawn, while
    // a sixth would end at 170 and is not.
    const int top = box.top + 40 + i * 22;
    if (top + 20 > box.bottom) break;
    canvas.DrawText(lines[i], vz::Rect{box.left + 12, top, box.right - 12, top + 20}, Style(14, 0xFF202020));
  }
}

}  // namespace

std::unique_ptr<DesktopPicture> DesktopPicture::Open(const std::string& display, std::string* why) {
  auto windows = vz::X11PictureWindows::Open(display);
  if (!windows) {
    *why = "cannot open the display " + display;
    return nullptr;
  }
  // Monitor 1 as the capture lists it: the screen source's first monitor.
  vz::ScreenRect area{0, 0, windows->screen_width(), windows->screen_height()};
  // If the screen source cannot open or lists no monitors, the whole screen stays as the area.
  if (auto screen = vz::OpenX11ScreenSource(vz::X11ScreenOptions{display, true})) {
    const std::vector<vz::ScreenMonitor> monitors = screen->Monitors();
    if (!monitors.empty()) area = monitors.front().bounds;
  }
  std::unique_ptr<DesktopPicture> picture(new DesktopPicture(std::move(windows), area));
  // On failure the picture, and with it the opened display, is dropped.
  if (!picture->Draw()) {
    *why = "cannot draw the desktop picture on " + display;
    return nullptr;
  }
  return picture;
}

bool DesktopPicture::Draw() {
  const int screen_w = windows_->screen_width(), screen_h = windows_->screen_height();
  vz::Image root(screen_w, screen_h);
  // An image that could not be made at the screen size ends the drawing.
  if (root.IsEmpty()) return false;
  auto canvas = vz::CreateImageCanvas(root);
  // A gradient a codec has to keep smooth, one row at a time.
  for (int y = 0; y < screen_h; ++y) {
    // t runs from 0 to 254 down the screen. For a height of 1080, row 540 gives t 127 and the
    // channels 72, 133 and 182. At t 254 the largest is 224, so no channel wraps.
    const int t = y * 255 / screen_h;
    canvas->FillRect(vz::Rect{0, y, screen_w, y + 1}, vz::MakeColor(static_cast<uint8_t>(30 + t / 3),
                                                                     static_cast<uint8_t>(70 + t / 2),
                                                                     static_cast<uint8_t>(140 + t / 3)));
  }
  // The rest on the first monitor.
  const int x0 = area_.x, y0 = area_.y, w = width(), h = height();
  canvas->DrawText("VelzarHub local meeting", vz::Rect{x0 + 40, y0 + 30, x0 + w - 40, y0 + 80},
                   Style(36, 0xFFFFFFFF, 700));
  static const char* const kAgenda[] = {"Agenda", "1. Quarterly figures", "2. The new office plan",
                                        "3. Questions and answers", "Notes are shared after the call."};
  static const char* const kFigures[] = {"Region    Q1     Q2     Q3", "North     112    131    140",
                                         "South      98    104    119", "East       77     81     95",
                                         "West      143    150    162", "Total     430    466    516"};
  // The windows are placed by fractions of the monitor. On 1920x1080 the agenda window is 576x432
  // at x0+192, y0+216.
  DrawWindow(*canvas, vz::Rect::FromXYWH(x0 + w / 10, y0 + h / 5, w * 3 / 10, h * 2 / 5), "Agenda - Editor",
             0xFF2E6DA4, kAgenda, 5);
  DrawWindow(*canvas, vz::Rect::FromXYWH(x0 + w / 2, y0 + h / 6, w * 2 / 5, h / 2), "Figures - Spreadsheet",
             0xFF3C8D40, kFigures, 6);
  if (!windows_->SetRootPicture(root)) return false;

  clock_x_ = x0 + 40;
  // The clock sits 40 pixels in from the left and 40 up from the monitor's bottom.
  clock_y_ = y0 + h - kClockHeight - 40;
  clock_ = windows_->CreateWindow(clock_x_, clock_y_, kClockWidth, kClockHeight, "Presenter clock");
  mover_ = windows_->CreateWindow(x0 + w / 3, y0 + h / 2, kMoverWidth, kMoverHeight, "Notes");
  // A window id of 0 means the window was not created.
  if (clock_ == 0 || mover_ == 0) return false;
  vz::Image mover(kMoverWidth, kMoverHeight);
  auto mover_canvas = vz::CreateImageCanvas(mover);
  static const char* const kNotes[] = {"This window moves while", "the frame rate is measured.", "",
                                       "Lorem ipsum dolor sit amet,", "consectetur adipiscing elit."};
  DrawWindow(*mover_canvas, vz::Rect{0, 0, kMoverWidth, kMoverHeight}, "Notes", 0xFFB0502A, kNotes, 5);
  // ShowTime(0) gives the clock its first picture, so both windows show content once Draw returns
  // true.
  return windows_->ShowPicture(mover_, mover) && ShowTime(0);
}

bool DesktopPicture::ShowTime(uint64_t ms) {
  vz::Image clock(kClockWidth, kClockHeight);
  auto canvas = vz::CreateImageCanvas(clock);
  canvas->FillRect(vz::Rect{0, 0, kClockWidth, kClockHeight}, 0xFFFFFFFF);
  char text[64];
  // 12345 ms reads "12.345 s", and 5 ms reads "0.005 s" because of the zero-padded field.
  std::snprintf(text, sizeof(text), "presenter clock %llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  canvas->DrawText(text, vz::Rect{kStampInset, 8, kClockWidth - kStampInset, 36}, Style(20, 0xFF000000, 700));
  // The stamp goes inset from the clock's bottom-left and carries the time cut to 32 bits.
  DrawStamp(*canvas, kStampInset, kClockHeight - kStampInset - StampLayout::kHeight, static_cast<uint32_t>(ms));
  return windows_->ShowPicture(clock_, clock);
}

bool DesktopPicture::StampPlace(int* x, int* y) {
  int left = 0, top = 0, width = 0, height = 0;
  // The clock's client area on screen, plus the same offsets ShowTime drew with, gives the stamp's
  // screen position.
  if (!windows_->ClientArea(clock_, &left, &top, &width, &height)) return false;
  *x = left + kStampInset;
  *y = top + kClockHeight - kStampInset - StampLayout::kHeight;
  return true;
}

void DesktopPicture::Step() {
  // Back and forth along a line across the middle, 8 pixels a step.
  const int span = width() - kMoverWidth;
  if (span <= 0) return;
  ++step_;
  // travel runs from 0 to 2*span, and the position folds back after span. With span 1560, step 200
  // gives travel 1600 and x 1520. A monitor no wider than the window leaves it in place.
  const int travel = (step_ * 8) % (2 * span);
  windows_->Move(mover_, area_.x + (travel < span ? travel : 2 * span - travel), area_.y + height() / 2);
}
