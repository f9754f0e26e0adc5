/*
 * Adapts the display's image presenter to the software draw's output. OpenVideoFrameOutput opens
 * an X11ImagePresenter on the window's display and native window. DisplayFrameOutput then forwards
 * Buffer, Put at the target's top-left corner and KeepsBackground to that presenter.
 */
#include "video/devices/render/video_frame_output.h"

#include "common/trace_client.h"
#include "platform/ui/x11_image_presenter.h"
#include "video/devices/render/video_window_port.h"

namespace {

class DisplayFrameOutput : public IVideoFrameOutput {
 public:
  explicit DisplayFrameOutput(std::unique_ptr<vz::X11ImagePresenter> presenter) : presenter_(std::move(presenter)) {}
  uint32_t* Buffer(int32_t width, int32_t height) override { return presenter_->Buffer(width, height); }
  bool Put(const Rect& target) override { return presenter_->Put(target.left, target.top); }
  bool KeepsBackground() override { return presenter_->KeepsBackground(); }

 private:
  std::unique_ptr<vz::X11ImagePresenter> presenter_;
};

}  // namespace

std::unique_ptr<IVideoFrameOutput> OpenVideoFrameOutput(IVideoWindowPort* window) {
  // A window with no native window gives null before any display connection is tried, and without
  // a log line; only a failed presenter open is logged.
  if (window == nullptr || window->NativeWindow() == 0) return nullptr;
  auto presenter = vz::X11ImagePresenter::Open(window->DisplayName(), window->NativeWindow());
  if (!presenter) {
    VZ_LOG_ERROR("no output for window 0x%llx", static_cast<unsigned long long>(window->NativeWindow()));
    return nullptr;
  }
  return std::make_unique<DisplayFrameOutput>(std::move(presenter));
}
