/*
 * Builds and drives the arrow label window. Create loads the required arrow picture and the
 * optional close image, makes the window and sets the hand cursor. SetText stores the label and
 * retints the picture. It then asks RepaintLabel for a repaint, and RepaintLabel limits
 * invalidation to one per kRepaintIntervalMs by using a one-shot run-loop timer. PaintContent
 * draws the centred label and, while hover_ is set, the close box placed by CloseBox. OnMouse
 * keeps hover_ current, drags the window while it holds capture, and calls the close handler on a
 * left press inside the box.
 */
#include "capture/indicators/arrow_indicator.h"

#include <algorithm>

#include "capture/indicators/indicator_colors.h"
#include "common/trace_client.h"
#include "platform/run_loop.h"
#include "platform/text.h"
#include "platform/ui/canvas.h"

namespace vzgrab {

namespace {

// "Tahoma" 8 point at 96 dots per inch; the font library picks a sans
// face where Tahoma is not installed.
vz::Font LabelFont() {
  vz::Font font;
  font.family = "Tahoma";
  // 8 points at 96 dots per inch is 8 × 96 / 72, about 10.67 pixels.
  font.pixel_size = 8.0 * 96.0 / 72.0;
  return font;
}

constexpr vz::Color kCloseBoxColor = 0xFFFF0000;
// The close box's x in window coordinates; CloseBox centres it only vertically.
constexpr int kCloseBoxLeft = 3;
// The one-shot timer of a label's repaint waiting for its interval.
constexpr uintptr_t kRepaintTimerId = 1;

}  // namespace

std::unique_ptr<CArrowIndicator> CArrowIndicator::Create(vz::WindowSystem& system, IndicatorImages& images,
                                                         vz::Point center, std::function<void()> on_close_clicked) {
  std::optional<vz::Image> arrow = images.LoadPng(kArrowImageId);
  // The arrow picture is required; without it no indicator exists. The close image below is
  // optional: when it is missing, close_ stays empty, and PaintContent and OnMouse skip the box.
  if (!arrow) return nullptr;
  // The constructor is private, so plain new is used instead of make_unique.
  std::unique_ptr<CArrowIndicator> indicator(new CArrowIndicator(std::move(*arrow), images));
  indicator->on_close_clicked_ = std::move(on_close_clicked);
  if (std::optional<vz::Image> close = images.LoadPng(kCloseImageId)) indicator->close_ = std::move(*close);
  // Dropping the unique_ptr here destroys the half-built indicator.
  if (!indicator->MakeWindow(system, center, true)) return nullptr;
  indicator->window_->SetCursor(vz::CursorKind::kHand);
  return indicator;
}

void CArrowIndicator::SetText(std::u16string label, uint32_t colorref) {
  // tinted_ is checked too because tint_colorref_ starts at 0; without it, a first call with
  // colour 0 would look already tinted and never tint.
  const bool same_tint = tinted_ && tint_colorref_ == colorref;
  // A repeat of the shown label and colour returns before any image load or repaint.
  if (same_tint && label == label_) return;
  label_ = std::move(label);
  // The text colour is recomputed even when the tint is kept, so it always follows the latest
  // colour.
  text_colorref_ = LabelTextColorRef(colorref);
  if (!same_tint) {
    // A fresh copy is loaded for each new colour, so every tint starts from the untinted picture.
    // If the load fails, the old picture and tint state stay, and the next call with this colour
    // tries again.
    if (std::optional<vz::Image> arrow = images_.LoadPng(kArrowImageId)) {
      TintIndicatorImage(*arrow, colorref);
      picture_ = std::move(*arrow);
      tinted_ = true;
      tint_colorref_ = colorref;
    }
  }
  // The repaint is requested even when only the label changed, because painting reads label_ at
  // paint time.
  RepaintLabel();
}

// The repaint timer's callback captures this, so it is killed before the object goes away.
CArrowIndicator::~CArrowIndicator() { vz::RunLoop::ForCurrentThread().KillTimers(this); }

void CArrowIndicator::RepaintLabel() {
  // While a repaint waits, a newer label needs no request of its own: the waiting repaint paints
  // whatever label_ holds when it fires.
  if (!window_ || repaint_waits_) return;
  vz::RunLoop& loop = vz::RunLoop::ForCurrentThread();
  const uint64_t now = loop.clock().NowMs();
  const uint64_t due = repainted_ms_ + kRepaintIntervalMs;
  // The label repaints at once on the first repaint, once the interval has passed, or when the
  // clock went backwards. For example, last repaint at 1000, now 1020: due is 1050, so the timer
  // waits 30 ms.
  if (!repainted_ || now >= due || now < repainted_ms_) {
    repainted_ = true;
    repainted_ms_ = now;
    window_->Invalidate();
    return;
  }
  repaint_waits_ = true;
  loop.StartTimer(this, kRepaintTimerId, static_cast<uint32_t>(due - now), [this] {
    vz::RunLoop& own = vz::RunLoop::ForCurrentThread();
    // The timer kills itself first, so it fires only once.
    own.KillTimer(this, kRepaintTimerId);
    repaint_waits_ = false;
    // The fire time becomes the last repaint, so the next change waits a full interval from here.
    repainted_ms_ = own.clock().NowMs();
    if (window_) window_->Invalidate();
  });
}

vz::Rect CArrowIndicator::CloseBox() const {
  if (!window_) return {};
  const int height = window_->bounds().Height();
  // For example, a window 20 high and a 10×10 close image give top (20 − 10) / 2 = 5, so the box
  // is {3, 5, 13, 15}.
  return vz::Rect::FromXYWH(kCloseBoxLeft, (height - close_.height()) / 2, close_.width(), close_.height());
}

void CArrowIndicator::PaintContent(vz::Canvas& canvas) {
  const vz::Rect client = window_->ClientRect();
  if (!label_.empty()) {
    vz::TextStyle style;
    style.font = LabelFont();
    style.color = vz::ColorFromColorRef(text_colorref_);
    style.align = vz::TextAlign::kCenter;
    const std::string text = vz::Utf16ToUtf8(label_);
    const int text_height = canvas.MeasureText(text, style.font).height;
    // The text is centred vertically but kept at least 1 pixel from the top. For example, a client
    // 20 high and text 12 high give top 4.
    const int top = std::max(1, (client.Height() - text_height) / 2);
    canvas.DrawText(text, vz::Rect{0, top, client.Width(), top + text_height}, style);
  }
  if (hover_ && !close_.IsEmpty()) {
    const vz::Rect box = CloseBox();
    canvas.FillRect(box, kCloseBoxColor);
    canvas.DrawImage(close_, box.left, box.top);
  }
}

void CArrowIndicator::OnMouse(const vz::MouseEvent& event) {
  if (!window_) return;
  switch (event.action) {
    case vz::MouseAction::kEnter:
    case vz::MouseAction::kMove:
      // Hover is set on the first enter or move after a leave; the window is invalidated only when
      // hover_ actually changes.
      if (!tracking_) {
        // Hover follows at once (a hover time of 1 ms).
        tracking_ = true;
        if (!hover_) {
          hover_ = true;
          window_->Invalidate();
        }
      }
      // Dragging happens only while the window holds capture, which a left press sets. Screen
      // positions are used because the window moves under the pointer. For example, a press at
      // (320, 200) then a move to (330, 215) moves the window by (+10, +15).
      if (event.action == vz::MouseAction::kMove && window_->HasCapture()) {
        const int dx = event.screen_position.x - drag_from_.x, dy = event.screen_position.y - drag_from_.y;
        drag_from_ = event.screen_position;
        if (dx != 0 || dy != 0) {
          const vz::Rect b = window_->bounds();
          window_->Move(b.left + dx, b.top + dy);
        }
      }
      break;
    case vz::MouseAction::kLeave:
      tracking_ = false;
      if (hover_) {
        hover_ = false;
        window_->Invalidate();
      }
      break;
    case vz::MouseAction::kPress:
      if (event.button != vz::MouseButton::kLeft) break;
      drag_from_ = event.screen_position;
      window_->SetCapture();
      // event.position is in window coordinates, like CloseBox. A press in the box also takes
      // capture and sets drag_from_.
      if (!close_.IsEmpty() && CloseBox().Contains(event.position)) {
        VZ_LOG("arrow close clicked");
        if (on_close_clicked_) on_close_clicked_();
      }
      break;
    case vz::MouseAction::kRelease:
      // Releasing capture ends the drag, so later moves no longer shift the window.
      if (event.button == vz::MouseButton::kLeft) window_->ReleaseCapture();
      break;
    default:
      break;
  }
}

}  // namespace vzgrab
