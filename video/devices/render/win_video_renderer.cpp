/*
 * Draws video samples, or GPU surface images, into a window through a replaceable draw object,
 * which is first a GPU draw and otherwise a software one. A failed draw falls back to software,
 * and the wanted type is tried again after a delay. A message hook on the window thread carries
 * posted work to that thread: destroying draws that must die there, a draw's requested action, and
 * redraws after more of the window shows. Each draw runs under the base class's lock. A frame is
 * drawn as planar YUV if the draw takes it, otherwise through a bitmap header, converting to
 * bottom-up 24-bit BGR once when the draw refuses the format. A software picture keeper may copy
 * each picture into the window background while the top-level window is hidden.
 */
#include "video/devices/render/win_video_renderer.h"

#include <cinttypes>
#include <new>

#include "common/scoped_lock.h"
#include "common/trace_client.h"
#include "video/devices/color/cpu_features.h"
#include "video/devices/render/planar_frame_draw.h"
#include "video/devices/render/view_window_port.h"
#include "video/engine/core/video_types.h"

namespace {

// Bytes of a YUV frame of the engine's video types, packed without padding.
int64_t PackedYuvBytes(int32_t video_type, int64_t w, int64_t h) {
  // Example: 640x480 I420 or YV12 gives 307200 + 2·320·240 = 460800 bytes, and YUY2 gives 614400.
  // Chroma sizes truncate on odd sides (w = 5 gives 2 per chroma row). Any other type gives 0,
  // which every caller treats as unusable.
  switch (video_type) {
    case kVideoTypeI420:
    case kVideoTypeYv12: return w * h + 2 * (w / 2) * (h / 2);
    case kVideoTypeYuy2: return 2 * w * h;
    default: return 0;
  }
}

}  // namespace

// The custom message id is taken by name, so every renderer that registers the same name posts and
// matches the same id.
CWinVideoRenderer::CWinVideoRenderer(VideoDrawFactory factory, vz::Clock& clock)
    : factory_(std::move(factory)),
      clock_(clock),
      custom_message_(vz::RegisterWindowMessageName(kCustomMessageName)),
      converter_(nsVZVP::DetectCpuFeatures()) {}

// Uninit first unhooks the renderer and frees the draws; the conversion buffer goes after that.
CWinVideoRenderer::~CWinVideoRenderer() {
  Uninit();
  FreeConversionBuffer();
}

// The four window-renderer interfaces are answered here and any other id is passed to the base. A
// reference is added only on success, and *out is null on every failure.
VseResult CWinVideoRenderer::QueryInterface(const VseGuid* iid, void** out) {
  if (out == nullptr) return VSE_E_POINTER;
  *out = nullptr;
  if (iid == nullptr) return VSE_E_NOINTERFACE;
  void* found = nullptr;
  if (*iid == IID_IVideoRenderer) {
    found = static_cast<IVideoRenderer*>(this);
  } else if (*iid == IID_IVideoDeliverer) {
    found = static_cast<IVideoDeliverer*>(this);
  } else if (*iid == IID_IVideoWindowEvents) {
    found = static_cast<IVideoWindowEvents*>(this);
  } else if (*iid == IID_IVideoImageSink) {
    found = static_cast<IVideoImageSink*>(this);
  } else {
    return CVideoRenderer::QueryInterface(iid, out);
  }
  AddRef();
  *out = found;
  return VSE_S_OK;
}

bool CWinVideoRenderer::Init(std::unique_ptr<IVideoWindowPort> window, int32_t render_type) {
  VZ_LOG("hOwnerView = %p, uRenderType [%d]", static_cast<void*>(window.get()), render_type);
  if (!window || !window->IsWindow()) return false;
  // The hook is set outside the renderer's lock: the window thread's
  // dispatch holds the hook's lock while it calls into this renderer.
  const std::thread::id thread = window->WindowThread();
  if (thread != std::this_thread::get_id()) {
    VZ_LOG_WARN("!IsWindowThread(), Init() expect be done using the same thread as the window!");
  }
  if (!vz::SetCentralizedHook(thread, vz::kHookGetMessage, this)) {
    VZ_LOG_ERROR("SetCentralizedHook failed!");
    return false;
  }
  CScopedLock guard(lock());
  hooked_ = true;
  window_ = std::move(window);
  wanted_type_ = current_type_ = render_type;
  InitDrawContext();
  client_rect_ = window_->ClientRect();
  // The first choice's output is lost while the top-level window is hidden, so a software draw is
  // also made to keep each picture as the window background until the window shows.
  if (draw_ != nullptr && current_type_ != kRenderTypeSoftware && !window_->TopLevelShown()) {
    picture_keeper_ = CreateDraw(kRenderTypeSoftware);
    if (picture_keeper_ != nullptr) {
      picture_keeper_->SetEffectFlags(effect_flags_);
      picture_keeper_->SetBackground(0, background_, nullptr);
    }
  }
  // The port posts custom_message_ with kRedrawMessage when more of the video window shows, and
  // OnHookMessage repaints on it.
  window_->SetRedrawMessage(custom_message_, kRedrawMessage);
  // On false, the hook and the port stay in place; the destructor's Uninit removes them.
  return draw_ != nullptr;
}

void CWinVideoRenderer::Uninit() {
  IVideoWindowPort* window = nullptr;
  bool hooked = false;
  {
    CScopedLock guard(lock());
    window = window_.get();
    // hooked_ is cleared under the lock, so CreateDraw makes nothing from here on.
    hooked = hooked_;
    hooked_ = false;
  }
  if (window == nullptr) return;
  VZ_LOG("m_hWnd = 0x%" PRIx64, window->WindowId());
  const bool on_window_thread = window->IsWindowThread();
  if (!on_window_thread) {
    VZ_LOG_ERROR("!IsWindowThread(), Uninit() must be done using the same thread as the window!");
  }
  // Out of the window thread's hook before anything is freed, from
  // whichever thread this runs on: the removal waits for a dispatch that
  // may be calling this renderer right now.
  if (hooked) vz::RemoveCentralizedHook(window->WindowThread(), vz::kHookGetMessage, this);

  CScopedLock guard(lock());
  DropPictureKeeper();
  std::vector<IVideoDraw*> window_thread_draws;
  window_thread_draws.swap(deferred_draws_);
  if (draw_ != nullptr) {
    // A draw that must die on the window thread is not destroyed on another thread; it joins the
    // deferred ones.
    if (draw_->NeedsWindowThread() && !on_window_thread) {
      window_thread_draws.push_back(draw_);
    } else {
      factory_.destroy(draw_);
    }
    draw_ = nullptr;
  }
  // A pending window-thread action belonged to the draw just freed.
  action_pending_ = 0;
  if (!window_thread_draws.empty()) {
    if (on_window_thread) {
      for (IVideoDraw* draw : window_thread_draws) factory_.destroy(draw);
    } else {
      // The hook no longer reaches this renderer, so the draws travel to
      // the window thread on their own task, with the window port they
      // draw into (it must outlive them).
      auto destroy = factory_.destroy;
      auto draws = window_thread_draws;
      // The port moves into the task, so it outlives the draws it carries; window_ is null from
      // here.
      std::shared_ptr<IVideoWindowPort> port(std::move(window_));
      if (!port->PostTask([destroy, draws, port] {
            for (IVideoDraw* draw : draws) destroy(draw);
          })) {
        VZ_LOG_ERROR("window thread gone; %zu draws destroyed here", window_thread_draws.size());
        // A failed post destroys the task unrun, so these draws are destroyed on this thread.
        for (IVideoDraw* draw : window_thread_draws) factory_.destroy(draw);
      }
    }
  }
  background_ = 0;
  content_state_ = kContentNothing;
  CVideoRenderer::ClearStream();
  last_drawn_type_ = 0;
  client_rect_ = {};
  // Otherwise the port stays until the destructor: nothing makes a draw
  // after this, and every use of it checks for it.
}

// A failed GPU draw falls back to software and records software as the current type. wanted_type_
// keeps the GPU type, so CheckRenderTypeSwitch tries it again later. The creation time starts that
// retry delay.
void CWinVideoRenderer::InitDrawContext() {
  VZ_LOG("current type %d", current_type_);
  if (draw_ != nullptr) return;
  draw_created_ms_ = NowMs();
  if (current_type_ == kRenderTypeGpu) {
    draw_ = CreateDraw(kRenderTypeGpu);
    if (draw_ == nullptr) current_type_ = kRenderTypeSoftware;
  }
  if (current_type_ == kRenderTypeSoftware) draw_ = CreateDraw(kRenderTypeSoftware);
  if (draw_ != nullptr) UpdateMiscInfo();
}

// The GPU type asks the factory for its first-choice draw; any other type gives null.
IVideoDraw* CWinVideoRenderer::CreateDraw(int32_t render_type) {
  // Nothing is made before Init or after Uninit.
  if (!hooked_ || window_ == nullptr) return nullptr;
  if (render_type == kRenderTypeSoftware) return factory_.create_software(window_.get(), this);
  if (render_type == kRenderTypeGpu) return factory_.create_first_choice(window_.get(), this);
  return nullptr;
}

// The old draw is released before the new one is made. current_type_ takes the new type even when
// no draw could be made, so a later call for the same type tries again.
bool CWinVideoRenderer::UpdateDrawContext(int32_t render_type) {
  VZ_LOG("uRenderType [%d]", render_type);
  // The same type with a draw in place needs nothing; with none (it could
  // not be made before) it is made again rather than reported as there.
  if (render_type == current_type_ && draw_ != nullptr) return true;
  if (window_ == nullptr) return false;
  ReleaseDraw();
  draw_created_ms_ = NowMs();
  draw_ = CreateDraw(render_type);
  current_type_ = render_type;
  if (draw_ != nullptr) UpdateMiscInfo();
  return draw_ != nullptr;
}

void CWinVideoRenderer::UpdateMiscInfo() {
  draw_->SetEffectFlags(effect_flags_);
  draw_->SetBackground(0, background_, nullptr);
}

// Runs before every frame. When the current type is not the wanted one, the wanted type is retried
// once the time since the last draw was made or tried reaches kRetryFirstChoiceMs. The new draw is
// made before the old one is released, so a failed try keeps the current draw, and only its time
// is reset.
void CWinVideoRenderer::CheckRenderTypeSwitch() {
  if (current_type_ == wanted_type_ || window_ == nullptr) return;
  if (NowMs() - draw_created_ms_ <= kRetryFirstChoiceMs - 1) return;
  draw_created_ms_ = NowMs();
  IVideoDraw* draw = CreateDraw(wanted_type_);
  VZ_LOG("retrying render type %d: %s", wanted_type_, draw ? "made" : "failed");
  if (draw == nullptr) return;
  ReleaseDraw();
  draw_ = draw;
  current_type_ = wanted_type_;
  UpdateMiscInfo();
}

void CWinVideoRenderer::ReleaseDraw() {
  if (draw_ != nullptr) {
    // Off the window thread, such a draw is queued, and a message with wparam 1 is posted so the
    // hook destroys it on its thread.
    if (draw_->NeedsWindowThread() && !IsWindowThread() && window_ != nullptr) {
      deferred_draws_.push_back(draw_);
      window_->PostMessage(custom_message_, 1, 0);
    } else {
      factory_.destroy(draw_);
    }
  }
  draw_ = nullptr;
  // A requested action was for the released draw, so the request is dropped.
  action_pending_ = 0;
}

void CWinVideoRenderer::DestroyDeferredDraws() {
  for (IVideoDraw* draw : deferred_draws_) factory_.destroy(draw);
  deferred_draws_.clear();
}

// Always succeeds for the caller. The software fallback is tried once, and its own failure is
// ignored.
VseResult CWinVideoRenderer::DrawBackgroundOnly(const Rect& target) {
  if (draw_ != nullptr && draw_->DrawBkgnd(target)) return VSE_S_OK;
  // One fallback per call: a software draw that fails too must not spin
  // here under the lock.
  if (UpdateDrawContext(kRenderTypeSoftware) && draw_ != nullptr) draw_->DrawBkgnd(target);
  return VSE_S_OK;
}

void CWinVideoRenderer::DropPictureKeeper() {
  if (picture_keeper_ != nullptr) factory_.destroy(picture_keeper_);
  picture_keeper_ = nullptr;
}

// Runs only while a keeper exists. It draws only when the current draw is not software and the
// keeper still keeps pictures as background. With no held-sample content, the keeper gets the
// background. Otherwise it gets the frame: a repaint of its own last picture first, then the
// planar frame. The keeper is destroyed as soon as either condition fails.
void CWinVideoRenderer::KeepPictureAsBackground(bool repaint, const Rect& target) {
  if (picture_keeper_ == nullptr) return;
  auto* keeper = dynamic_cast<IBackgroundPictureDraw*>(picture_keeper_);
  // Drawn before the first choice, so a window found shown ends with the
  // first choice's picture. A frame the software draw does not take
  // (packed YUV) leaves the background as it was.
  if (current_type_ != kRenderTypeSoftware && keeper != nullptr && keeper->KeepsPicturesAsBackground()) {
    if (content_state_ != kContentHeldSample) {
      picture_keeper_->DrawBkgnd(target);
    } else if (!repaint ||
               picture_keeper_->Draw(nullptr, 0, nullptr, Rect{0, 0, format_.width, format_.height}, target) != 1) {
      DrawPlanarFrame(picture_keeper_, target);
    }
    if (keeper->KeepsPicturesAsBackground()) return;
  }
  DropPictureKeeper();
}

// Each draw result has a meaning here. 1 means drawn. From a repaint, -3 means nothing to repaint,
// so the held frame is drawn instead. From the planar path, -1 means fall back and 0 means use the
// bitmap path. From the bitmap path, -2 means the format was refused, which is converted to 24-bit
// BGR once. Any other failure switches to the software draw once and loops; a second failure
// returns VSE_E_FAIL.
VseResult CWinVideoRenderer::RenderFrame(bool repaint) {
  CScopedLock guard(lock());
  CheckRenderTypeSwitch();
  if (draw_ == nullptr) return VSE_E_FAIL;
  const Rect target = client_rect_;
  KeepPictureAsBackground(repaint, target);
  if (content_state_ == kContentNothing) return DrawBackgroundOnly(target);
  const Rect source{0, 0, format_.width, format_.height};
  bool fell_back = false;
  for (;;) {
    if (repaint) {
      const int32_t result = draw_->Draw(nullptr, 0, nullptr, source, target);
      if (result == 1) return VSE_S_OK;
      // A surface image cannot be sent to the draw again, so a failed repaint of one shows only
      // the background.
      if (content_state_ == kContentSurfaceImage) return DrawBackgroundOnly(target);
      repaint = false;
      if (result != -3) goto fall_back;
    }
    {
      // A failed repaint of any kind other than -3 clears repaint before it jumps, so the retry
      // after fallback draws the held frame.
      const int32_t planar = DrawPlanarFrame(draw_, target);
      if (planar == 1) {
        last_drawn_type_ = format_.video_type;
        return VSE_S_OK;
      }
      if (planar == -1) goto fall_back;
      bool converted = false;
      for (;;) {
        BitmapHeader header;
        header.width = format_.width;
        header.height = format_.height;
        switch (format_.video_type) {
          case kVideoTypeI420: header.compression = MakeFourCC('I', '4', '2', '0'), header.bit_count = 12; break;
          case kVideoTypeYuy2: header.compression = MakeFourCC('Y', 'U', 'Y', '2'), header.bit_count = 16; break;
          case kVideoTypeYv12: header.compression = MakeFourCC('Y', 'V', '1', '2'), header.bit_count = 12; break;
          // A negative height marks the rows as stored top-down; the bottom-up type keeps it
          // positive.
          case kVideoTypeBgr24: header.bit_count = 24, header.height = -format_.height; break;
          case kVideoTypeBgr24BottomUp: header.bit_count = 24; break;
          default:
            VZ_LOG_ERROR("video type %d cannot be drawn", format_.video_type);
            return VSE_E_FAIL;
        }
        const uint8_t* pixels = nullptr;
        int32_t length = 0;
        // After ConvertToRGB24 no sample is held, so the frame comes from the conversion buffer.
        if (IVideoSample* sample = held_sample()) {
          void* p = nullptr;
          sample->GetPointer(&p);
          sample->GetActualDataLength(&length);
          pixels = static_cast<const uint8_t*>(p);
        } else if (conversion_) {
          pixels = conversion_.get();
          length = static_cast<int32_t>(conversion_size_);
        }
        // The header's image size must be covered by the frame's actual length before any draw
        // reads the pixels.
        const uint32_t needed = BitmapImageBytes(header);
        if (pixels == nullptr || needed == 0 || length < 0 || static_cast<uint32_t>(length) < needed) {
          // A frame shorter than its header says is never handed to a draw.
          VZ_LOG_ERROR("frame refused: %d bytes for %dx%d type %d (needs %u)", length, format_.width,
                       format_.height, format_.video_type, needed);
          return VSE_E_FAIL;
        }
        header.size_image = needed;
        const int32_t result = draw_->Draw(pixels, static_cast<uint32_t>(length), &header, source, target);
        if (result == 1) {
          last_drawn_type_ = format_.video_type;
          return VSE_S_OK;
        }
        // converted limits this to one conversion per frame, and a second refusal breaks to the
        // fallback.
        if (result == -2 && !converted) {
          const VseResult converted_result = ConvertToRGB24();
          if (converted_result != VSE_S_OK) return converted_result;
          converted = true;
          continue;
        }
        break;
      }
    }
  fall_back:
    if (fell_back) return VSE_E_FAIL;
    fell_back = true;
    if (!UpdateDrawContext(kRenderTypeSoftware) || draw_ == nullptr) return VSE_E_FAIL;
  }
}

// Returns 0 when the frame is not planar, the draw takes no planar frames, or the sample is too
// short; the caller then uses the bitmap path. A -2 from the draw is mapped to 0 as well, and its
// other results pass through.
int32_t CWinVideoRenderer::DrawPlanarFrame(IVideoDraw* through, const Rect& target) {
  if (format_.video_type != kVideoTypeI420 && format_.video_type != kVideoTypeYv12) return 0;
  auto* draw = dynamic_cast<IPlanarFrameDraw*>(through);
  IVideoSample* sample = held_sample();
  if (draw == nullptr || sample == nullptr) return 0;
  void* p = nullptr;
  int32_t length = 0;
  sample->GetPointer(&p);
  sample->GetActualDataLength(&length);
  const int32_t w = format_.width, h = format_.height;
  // Anything short or odd goes the converting way, which refuses it with
  // its own log line.
  if (p == nullptr || w <= 0 || h <= 0 || length < PackedYuvBytes(format_.video_type, w, h)) return 0;
  PlanarFrame frame;
  // The frame names the sample whose bytes it points into.
  frame.owner = sample;
  frame.y = static_cast<const uint8_t*>(p);
  // Example: 640x480 puts the first chroma plane at 307200 and the second at 384000, each with a
  // stride of 320.
  const uint8_t* first = frame.y + static_cast<int64_t>(w) * h;
  const uint8_t* second = first + static_cast<int64_t>(w / 2) * (h / 2);
  frame.u = format_.video_type == kVideoTypeYv12 ? second : first;  // YV12 stores V first
  frame.v = format_.video_type == kVideoTypeYv12 ? first : second;
  frame.stride_y = w;
  frame.stride_uv = w / 2;
  frame.width = w;
  frame.height = h;
  const int32_t result = draw->DrawPlanar(frame, target);
  return result == -2 ? 0 : result;
}

// Writes the held YUV frame as bottom-up 24-bit BGR into conversion_, a buffer reused while its
// size stays the same. It then marks that as the format and drops the held sample, so later draws
// read the buffer.
VseResult CWinVideoRenderer::ConvertToRGB24() {
  IVideoSample* sample = held_sample();
  if (sample == nullptr) return VSE_E_FAIL;
  const int32_t w = format_.width, h = format_.height;
  void* p = nullptr;
  int32_t length = 0;
  sample->GetPointer(&p);
  sample->GetActualDataLength(&length);
  const int64_t needed = PackedYuvBytes(format_.video_type, w, h);
  // The picture's size sets the buffer's: bounded like every frame of the
  // engine, and backed by the sample's own length.
  if (w <= 0 || h <= 0 || w > CVideoFormatConverter::kMaxSide || h > CVideoFormatConverter::kMaxSide ||
      needed == 0 || p == nullptr || length < needed) {
    VZ_LOG_ERROR("cannot convert type %d %dx%d from %d bytes", format_.video_type, w, h, length);
    return VSE_E_FAIL;
  }
  const int32_t stride = BitmapRgbStride(w, 24);
  const uint32_t size = static_cast<uint32_t>(static_cast<int64_t>(stride) * h);
  if (conversion_size_ != size) {
    FreeConversionBuffer();
    conversion_.reset(new (std::nothrow) uint8_t[size]);
    if (!conversion_) return VSE_E_OUTOFMEMORY;
    conversion_size_ = size;
  }
  uint8_t* src = static_cast<uint8_t*>(p);
  nsVZVP::ImageDesc in{};
  in.width = w;
  in.height = h;
  std::unique_ptr<uint8_t[]> planar;
  // YUY2 shares one interleaved plane with a stride of 2·w; it is unpacked into a temporary I420
  // buffer that is freed on return.
  if (format_.video_type == kVideoTypeYuy2) {
    // No kernel goes from packed 4:2:2 to RGB: through planar 4:2:0.
    nsVZVP::ImageDesc yuy2{};
    yuy2.plane[0] = yuy2.plane[1] = yuy2.plane[2] = src;
    yuy2.stride[0] = yuy2.stride[1] = yuy2.stride[2] = 2 * w;
    yuy2.width = w;
    yuy2.height = h;
    yuy2.format = nsVZVP::CSP_YUY2;
    planar.reset(new (std::nothrow) uint8_t[static_cast<size_t>(PackedYuvBytes(kVideoTypeI420, w, h))]);
    if (!planar) return VSE_E_OUTOFMEMORY;
    in.plane[0] = planar.get();
    in.plane[1] = in.plane[0] + static_cast<int64_t>(w) * h;
    in.plane[2] = in.plane[1] + static_cast<int64_t>(w / 2) * (h / 2);
    in.stride[0] = w;
    in.stride[1] = in.stride[2] = w / 2;
    in.format = nsVZVP::CSP_I420;
    if (converter_.Convert(1, &yuy2, &in) != nsVZVP::kConvertOk) {
      VZ_LOG_ERROR("YUY2 %dx%d to planar failed", w, h);
      return VSE_E_FAIL;
    }
  } else {
    in.plane[0] = src;
    in.plane[1] = src + static_cast<int64_t>(w) * h;
    in.plane[2] = in.plane[1] + static_cast<int64_t>(w / 2) * (h / 2);
    in.stride[0] = w;
    in.stride[1] = in.stride[2] = w / 2;
    in.format = format_.video_type == kVideoTypeYv12 ? nsVZVP::CSP_YV12 : nsVZVP::CSP_I420;
  }
  nsVZVP::ImageDesc out{};
  out.plane[0] = out.plane[1] = out.plane[2] = conversion_.get();
  out.stride[0] = out.stride[1] = out.stride[2] = stride;
  out.width = w;
  out.height = h;
  out.format = nsVZVP::CSP_BGR24 | nsVZVP::CSP_BOTTOM_UP;
  if (converter_.Convert(1, &in, &out) != nsVZVP::kConvertOk) {
    VZ_LOG_ERROR("type %d %dx%d to 24-bit BGR failed", format_.video_type, w, h);
    return VSE_E_FAIL;
  }
  format_.video_type = kVideoTypeBgr24BottomUp;
  // From here the stream has no sample, only the converted picture; a repaint that needs the frame
  // finds it in conversion_.
  CVideoRenderer::ClearStream();  // the held sample goes; the buffer is the picture now
  return VSE_S_OK;
}

void CWinVideoRenderer::FreeConversionBuffer() {
  conversion_.reset();
  conversion_size_ = 0;
}

// The colour is stored so that draws made later get it through UpdateMiscInfo.
VseResult CWinVideoRenderer::SetBKColor(uint32_t colour) {
  CScopedLock guard(lock());
  background_ = colour;
  if (draw_ != nullptr) draw_->SetBackground(0, colour, nullptr);
  if (picture_keeper_ != nullptr) picture_keeper_->SetBackground(0, colour, nullptr);
  return VSE_S_OK;
}

// Forgets the whole stream: the sample, the converted picture, the format and what each draw keeps
// of it.
VseResult CWinVideoRenderer::ClearStream() {
  CScopedLock guard(lock());
  CVideoRenderer::ClearStream();
  content_state_ = kContentNothing;
  FreeConversionBuffer();
  format_ = {};
  last_drawn_type_ = 0;
  if (draw_ != nullptr) draw_->DiscardStream();
  if (picture_keeper_ != nullptr) picture_keeper_->DiscardStream();
  return VSE_S_OK;
}

VseResult CWinVideoRenderer::SetMirror(bool mirror) {
  {
    // Kept in the stored flags under the lock, so a draw made later (the
    // fallback, the retry, a display change) mirrors as well.
    CScopedLock guard(lock());
    if (mirror) {
      effect_flags_ |= kEffectMirror;
    } else {
      effect_flags_ &= ~kEffectMirror;
    }
    if (draw_ != nullptr) draw_->SetEffectFlags(effect_flags_);
    if (picture_keeper_ != nullptr) picture_keeper_->SetEffectFlags(effect_flags_);
  }
  // Draws the held picture at once with the new flag; the lock is released first because
  // RenderFrame takes it.
  return Redraw();
}

VseResult CWinVideoRenderer::Redraw() { return RenderFrame(true); }

// Returns 1, not a VseResult, when no sample is held or its format cannot be read. The content
// state is set before the format is read.
VseResult CWinVideoRenderer::DrawHeldSample() {
  CScopedLock guard(lock());
  IVideoSample* sample = held_sample();
  if (sample == nullptr) return 1;
  content_state_ = kContentHeldSample;
  VideoFormat format{};
  if (sample->GetFormat(&format) != VSE_S_OK) return 1;
  format_ = format;
  return RenderFrame(false);
}

// Rebuilds a draw of the current type; the retry delay starts again from now.
int32_t CWinVideoRenderer::OnDisplayChange() {
  CScopedLock guard(lock());
  if (!IsWindowThread()) VZ_LOG_ERROR("Expect be done using the same thread as the window!");
  if (window_ == nullptr) return VSE_E_FAIL;
  ReleaseDraw();
  InitDrawContext();
  return 0;
}

// A draw that cannot take the new target rectangle is replaced by a software draw. The redraw runs
// after the lock is released, since it takes the lock itself.
int32_t CWinVideoRenderer::OnWindowPositionChange() {
  {
    CScopedLock guard(lock());
    if (!IsWindowThread()) VZ_LOG_ERROR("Expect be done using the same thread as the window!");
    if (window_ == nullptr) return VSE_E_FAIL;
    window_->UpdateGeometry();
    client_rect_ = window_->ClientRect();
    if (draw_ != nullptr && !draw_->UpdateDrawTargetRectangle(client_rect_)) {
      if (UpdateDrawContext(kRenderTypeSoftware) && draw_ != nullptr) draw_->UpdateDrawTargetRectangle(client_rect_);
    }
  }
  Redraw();
  return 0;
}

VseResult CWinVideoRenderer::GetStatus(int32_t* flags) {
  if (flags == nullptr) return VSE_E_INVALIDARG;
  CScopedLock guard(lock());
  if (draw_ == nullptr) return VSE_E_FAIL;
  *flags = draw_->GetVAType() == 1 ? 1 : 0;
  return VSE_S_OK;
}

// Only VA type 1 is taken, and the draw must be of that type too. The picture is the image
// rectangle clipped to the surface. Example: a 1920x1080 surface with left -10, top 0, right 100
// and bottom 50 gives a 100x50 picture from (0, 0). After this the held sample and converted
// picture are dropped, and a repaint can only repeat the draw's own picture.
VseResult CWinVideoRenderer::VADeliverImage(const VAImageContent* image) {
  VZ_LOG("image %p", static_cast<const void*>(image));
  if (image == nullptr) return VSE_E_INVALIDARG;
  CScopedLock guard(lock());
  if (draw_ == nullptr) return VSE_E_FAIL;
  if (image->vatype == 0) {
    VZ_LOG_ERROR("VA_Unsupported");
    return VSE_E_FAIL;
  }
  if (image->vatype != 1) {
    VZ_LOG_ERROR("Invalid argument. type unknown! pContent->vatype = %d", image->vatype);
    return VSE_E_INVALIDARG;
  }
  const int32_t va_type = draw_->GetVAType();
  if (va_type != 1) {
    VZ_LOG_ERROR("Type unmatch! pContent->vatype = %d, vatype = %d", image->vatype, va_type);
    return VSE_E_FAIL;
  }
  const VAImageInfo* info = image->info;
  if (info == nullptr) return VSE_E_INVALIDARG;
  const Rect surface{0, 0, static_cast<int32_t>(info->width), static_cast<int32_t>(info->height)};
  const Rect picture = Rect{info->left, info->top, info->right, info->bottom}.Intersect(surface);
  if (picture.IsEmpty()) {
    VZ_LOG_ERROR(
        "Invalid argument! pinfo : uiWidthSH = %u, uiHeightSH = %u, lImageLeft = %d, lImageTop = %d, "
        "lImageRight = %d, lImageBottom = %d",
        info->width, info->height, info->left, info->top, info->right, info->bottom);
    return VSE_E_INVALIDARG;
  }
  if (info->format == 0) {
    VZ_LOG_ERROR("Invalid argument! pinfo->formatSH = D3DFMT_UNKNOWN");
    return VSE_E_INVALIDARG;
  }
  content_state_ = kContentSurfaceImage;
  format_ = {};
  format_.width = picture.Width();
  format_.height = picture.Height();
  last_drawn_type_ = 0;
  CVideoRenderer::ClearStream();
  FreeConversionBuffer();
  const VASurfaceDesc desc{info->shared_handle, info->width, info->height, info->format, info->pool};
  if (!draw_->VADraw(1, &desc, picture, client_rect_)) {
    VZ_LOG_ERROR("m_pDraw->VADraw failed!");
    return VSE_E_FAIL;
  }
  return VSE_S_OK;
}

// Type 1 sets or clears the flip flag and type 2 the mirror flag. Unlike SetMirror, nothing is
// drawn again here.
VseResult CWinVideoRenderer::SetEffect(int32_t type, int32_t value) {
  CScopedLock guard(lock());
  if (type == 1) {
    effect_flags_ = value ? (effect_flags_ | kEffectFlip) : (effect_flags_ & ~kEffectFlip);
  } else if (type == 2) {
    effect_flags_ = value ? (effect_flags_ | kEffectMirror) : (effect_flags_ & ~kEffectMirror);
  } else {
    VZ_LOG_ERROR("Invalid argument. type = %d", type);
    return VSE_E_INVALIDARG;
  }
  if (draw_ != nullptr) draw_->SetEffectFlags(effect_flags_);
  if (picture_keeper_ != nullptr) picture_keeper_->SetEffectFlags(effect_flags_);
  return VSE_S_OK;
}

VseResult CWinVideoRenderer::ClearEffect() {
  CScopedLock guard(lock());
  effect_flags_ = 0;
  if (draw_ != nullptr) draw_->SetEffectFlags(0);
  if (picture_keeper_ != nullptr) picture_keeper_->SetEffectFlags(0);
  return VSE_S_OK;
}

// Only this renderer's registered message for its own window is handled, and acts only when
// removal is 1. wparam 1 destroys the deferred draws, wparam 0 runs a requested action once, and
// kRedrawMessage repaints. Every message of this renderer's own is marked handled, even one that
// did not act.
intptr_t CWinVideoRenderer::OnHookMessage(int32_t code, uintptr_t removal, const vz::HookMessage* message,
                                          int32_t* handled) {
  if (code != 0 || message == nullptr || message->message != custom_message_) return 0;
  CScopedLock guard(lock());
  if (window_ == nullptr || message->window != window_->WindowId()) return 0;
  if (removal == 1) {
    if (message->wparam == 1) {
      DestroyDeferredDraws();
    } else if (message->wparam == 0 && action_pending_ == 1) {
      action_pending_ = 0;
      if (draw_ != nullptr) draw_->WindowThreadAction();
    } else if (message->wparam == kRedrawMessage) {
      RenderFrame(true);
    }
  }
  if (handled) *handled = 1;
  return 0;
}

// The flag is set before the post, so the hook sees it. Several requests before the dispatch run
// the action once, because the first message clears the flag.
void CWinVideoRenderer::RequestWindowThreadAction() {
  CScopedLock guard(lock());
  action_pending_ = 1;
  if (window_ != nullptr) window_->PostMessage(custom_message_, 0, 0);
}

int32_t CWinVideoRenderer::current_render_type() {
  CScopedLock guard(lock());
  return current_type_;
}
int32_t CWinVideoRenderer::content_state_for_testing() {
  CScopedLock guard(lock());
  return content_state_;
}
uint32_t CWinVideoRenderer::effect_flags_for_testing() {
  CScopedLock guard(lock());
  return effect_flags_;
}
int32_t CWinVideoRenderer::video_type() {
  CScopedLock guard(lock());
  return format_.video_type;
}
size_t CWinVideoRenderer::deferred_draw_count_for_testing() {
  CScopedLock guard(lock());
  return deferred_draws_.size();
}

// owner_view is taken as a vz::Window. On success the caller gets the one reference that was added
// here; on failure that reference is released.
VseResult MakeWinVideoRenderer(void* owner_view, IVideoRenderer** out) {
  if (out == nullptr) return VSE_E_INVALIDARG;
  *out = nullptr;
  if (owner_view == nullptr) {
    VZ_LOG_ERROR("no owner view");
    return VSE_E_FAIL;
  }
  auto* renderer = new (std::nothrow) CWinVideoRenderer();
  if (renderer == nullptr) return VSE_E_OUTOFMEMORY;
  renderer->AddRef();
  if (!renderer->Init(std::make_unique<ViewWindowPort>(static_cast<vz::Window*>(owner_view)),
                      CWinVideoRenderer::kRenderTypeGpu)) {
    VZ_LOG_ERROR("renderer Init failed");
    renderer->Release();
    return VSE_E_FAIL;
  }
  *out = renderer;
  return VSE_S_OK;
}
