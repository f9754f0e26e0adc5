#pragma once
// What a video container shows besides its video: the renderer bound to it
// (null: the placeholder shows), the hint label, the waiting animation and
// the mirror flag given to the renderer. The container windows draw from
// this; the main view changes it. UI thread only.
#include <memory>
#include <string>

#include "video/engine/core/video_interfaces.h"

namespace vzpanel {

struct VideoContainerState {
  IVideoRenderer* renderer = nullptr;  // not owned: the render service's
  bool hint_shown = false;
  bool animation_running = false;
  bool animation_small = false;
  bool mirror = false;
  // The picture the container's last renderer showed, and whose, while the
  // views are made again (another host, the panel restored): the next
  // renderer for that participant shows it from its first frame instead of
  // waiting for the next picture decoded.
  std::shared_ptr<IVideoSample> kept_picture;
  std::string kept_roster;

  // Hides the hint, then starts the waiting animation.
  void StartWaiting(bool small) {
    hint_shown = false;
    animation_running = true;
    animation_small = small;
  }
  // Stops what runs: the hint and the animation.
  void StopWaiting() {
    hint_shown = false;
    animation_running = false;
  }
  // Keeps the renderer's picture (when it holds one) as `roster`'s.
  void KeepPicture(const std::string& roster) {
    kept_picture.reset();
    IVideoSample* held = nullptr;
    if (renderer == nullptr || renderer->GetHeldSample(&held) != 0 || held == nullptr) return;
    kept_picture.reset(held, [](IVideoSample* sample) { sample->Release(); });
    kept_roster = roster;
  }
  // Gives the kept picture to the renderer when it is `roster`'s; kept no
  // longer either way.
  void HandOverPicture(const std::string& roster) {
    if (renderer != nullptr && kept_picture && kept_roster == roster) renderer->DeliverSample(kept_picture.get());
    kept_picture.reset();
  }
  // Passes the mirror flag on to the renderer when one is bound.
  void SetVideoViewFlag(bool on) {
    mirror = on;
    if (renderer != nullptr) renderer->SetMirror(on);
  }
};

}  // namespace vzpanel
