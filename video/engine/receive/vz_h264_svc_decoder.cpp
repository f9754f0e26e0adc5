/*
 * Wraps an H.264 codec made through the shared library's entry points behind the IVideoDecoder
 * calls. Init registers this object as a library user once, checks the entry points, the type and
 * the mode, then creates and initialises the codec; Uninit destroys the codec and drops the
 * registration. DecodeFrame pushes the sink's render-ready state into the codec, decodes one
 * buffer, then calls the codec again with no data to collect a picture. The picture goes to the
 * sink as the codec's own buffer or converted into output_format_ in an allocator sample. After
 * each codec call, HandleLoss turns the status into a key-frame or refresh request, and
 * HandleReport forwards a pending codec event.
 */
#include "video/engine/receive/vz_h264_svc_decoder.h"

#include <new>

#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "video/devices/color/video_format_converter.h"
#include "video/engine/core/video_types.h"

namespace {

// Marks refresh_.words[2] as holding no long-term reference; it is set at construction and
// whenever the codec reports a different IDR picture id.
constexpr uint32_t kNoRemembered = 0xFFFFFFFFu;

}  // namespace

// Takes a reference on the allocator for the wrapper's lifetime, released in the destructor; the
// sink is held without one.
CVzH264SvcDecoder::CVzH264SvcDecoder(IVideoDecoderSink* sink, IVideoSampleAllocator* allocator)
    : sink_(sink), allocator_(allocator) {
  if (allocator_ != nullptr) allocator_->AddRef();
  // Word 1 starts as IDR id 0 and word 2 as no remembered reference, so the first differing IDR id
  // read in HandleLoss resets word 2.
  refresh_.words = {1, 0, kNoRemembered, 0};
}

CVzH264SvcDecoder::~CVzH264SvcDecoder() {
  // Uninit runs before the allocator reference is dropped, so the codec and the converter go
  // first.
  Uninit();
  if (allocator_ != nullptr) allocator_->Release();
}

// Allocation failure gives a null pointer rather than an exception; callers must check it.
std::unique_ptr<IVideoDecoder> CreateH264SvcDecoder(IVideoDecoderSink* sink, IVideoSampleAllocator* allocator) {
  std::unique_ptr<IVideoDecoder> decoder(new (std::nothrow) CVzH264SvcDecoder(sink, allocator));
  if (decoder == nullptr) VZ_LOG_ERROR("no memory for a decoder");
  return decoder;
}

VseResult CVzH264SvcDecoder::Init(int32_t video_type, int32_t mode) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // A second Init keeps the current type and mode; changing them needs Uninit first.
  if (initialized_) return VSE_S_OK;
  // counted_ keeps a wrapper from registering twice when an earlier Init failed after AddUser; the
  // one registration lasts until Uninit.
  if (!counted_) {
    counted_ = true;
    CH264DecoderLibrary::AddUser(&entry_);
  }
  if (entry_.create == nullptr || entry_.destroy == nullptr) {
    VZ_LOG_OBJ("no codec library");
    return VSE_E_FAIL;
  }
  const uint32_t format = GetColorSpace(video_type);
  // A refusal here leaves the library registration in place; Uninit or the destructor removes it.
  if (format == kNoColorSpace || (mode != kModeSvc && mode != kModeSimple)) {
    VZ_LOG_OBJ("type=%d mode=%d refused", video_type, mode);
    return kBadTypeOrMode;
  }
  if (codec_ == nullptr) {
    if (entry_.create(&codec_) != 0) {
      VZ_LOG_OBJ("the codec could not be made");
      // Cleared so that Uninit never hands a pointer from a failed create to destroy.
      codec_ = nullptr;
      return VSE_E_FAIL;
    }
    if (codec_ == nullptr) {
      VZ_LOG_OBJ("the codec library gave no decoder");
      return VSE_E_POINTER;
    }
  }
  output_format_ = format;
  vzh264::DecoderParam param;
  param.output_color_format = format;  // the codec gives planes; they are converted here into it
  param.mode_code = mode == kModeSvc ? 2 : 1;
  mode_ = mode;
  // Every Init turns loss recovery off, so a caller that wants it must set it again afterwards.
  loss_recovery_ = 0;
  // A codec that refuses its parameters still leaves the wrapper initialised with a converter; its
  // nonzero result is returned cast to VseResult.
  const int32_t result = codec_->Initialize(&param, nullptr);
  if (result != 0) VZ_LOG_OBJ("the codec refused its parameters (%d)", result);
  converter_ = std::make_unique<CVideoFormatConverter>();
  initialized_ = true;
  return static_cast<VseResult>(result);
}

// Each step is guarded, so repeated calls do nothing more; the result is the codec's Uninitialize
// status, or 0 when there was no codec.
VseResult CVzH264SvcDecoder::Uninit() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  int32_t result = 0;
  if (codec_ != nullptr) {
    result = codec_->Uninitialize();
    entry_.destroy(codec_);
    codec_ = nullptr;
  }
  // Only a wrapper that counted itself takes itself off: a second Uninit or
  // a wrapper that never initialised must not free the library under
  // another wrapper's codec.
  if (counted_) {
    counted_ = false;
    // No entry point is kept past RemoveUser; a later Init fetches them again through AddUser.
    entry_ = H264DecoderEntryPoints{};
    CH264DecoderLibrary::RemoveUser();
  }
  converter_.reset();
  initialized_ = false;
  return static_cast<VseResult>(result);
}

VseResult CVzH264SvcDecoder::SetOption(int32_t id, void* value) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (value == nullptr) return VSE_E_INVALIDARG;
  if (codec_ == nullptr) return VSE_E_POINTER;
  // The output format belongs to the wrapper and is used by the converter; it never reaches the
  // codec, yet a codec must exist to set it.
  if (id == kOptionOutputFormat) {
    output_format_ = *static_cast<const uint32_t*>(value);
    return VSE_S_OK;
  }
  if (codec_->SetOption(id, value) != 0) {
    VZ_LOG_OBJ("option %d refused", id);
    return VSE_E_FAIL;
  }
  return VSE_S_OK;
}

VseResult CVzH264SvcDecoder::GetOption(int32_t id, void* value) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (value == nullptr) return VSE_E_INVALIDARG;
  if (codec_ == nullptr) return VSE_E_POINTER;
  if (id == kOptionOutputFormat) {
    *static_cast<uint32_t*>(value) = output_format_;
    return VSE_S_OK;
  }
  if (codec_->GetOption(id, value) != 0) {
    VZ_LOG_OBJ("option %d not read", id);
    return VSE_E_FAIL;
  }
  return VSE_S_OK;
}

VseResult CVzH264SvcDecoder::SetLossRecovery(int32_t on) {
  // Only the low byte is kept, so a value of 256 reads as off.
  loss_recovery_ = static_cast<uint8_t>(on & 0xFF);
  return VSE_S_OK;
}

bool CVzH264SvcDecoder::initialized_for_testing() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return initialized_;
}

uint32_t CVzH264SvcDecoder::output_format_for_testing() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return output_format_;
}

// Returns the codec's integer option, or fallback when the read fails; codec_ must be non-null.
int32_t CVzH264SvcDecoder::CodecOption(int32_t id, int32_t fallback) {
  int32_t value = fallback;
  if (codec_->GetOption(id, &value) != 0) value = fallback;
  return value;
}

VseResult CVzH264SvcDecoder::DecodeFrame(uint32_t time_stamp, const uint8_t* data, int32_t length) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (sink_ == nullptr) return VSE_E_INVALIDARG;
  if (codec_ == nullptr) return VSE_E_POINTER;
  if (data == nullptr || length <= 0) {
    VZ_LOG_OBJ("no data (%d bytes) refused", length);
    return VSE_E_INVALIDARG;
  }
  if (allocator_ == nullptr) return VSE_E_OUTOFMEMORY;

  int32_t codec_ready = 0;
  // The sink's state is written only when it differs from the codec's, so a steady state costs one
  // option read per frame.
  if (codec_->GetOption(vzh264::kDecoderRenderReady, &codec_ready) != 0) {
    VZ_LOG_OBJ("render state not read");
    return VSE_E_FAIL;
  }
  int32_t ready = sink_->IsRenderReady();
  if (ready != codec_ready && codec_->SetOption(vzh264::kDecoderRenderReady, &ready) != 0) {
    VZ_LOG_OBJ("render state not set");
    return VSE_E_FAIL;
  }

  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  vzh264::DecodeBufferInfo info;
  // Failure of the first call counts as loss, but HandleReport is not run for it.
  int32_t status = codec_->DecodeFrame(data, length, planes, &info);
  if (status != 0) {
    HandleLoss(status);
    VZ_LOG_BUDGETED("failed,uiTimeStamp=%d iLen=%d ret=%d", static_cast<int32_t>(time_stamp), length, status);
    return VSE_E_FAIL;
  }
  // A call with no data collects the picture the first call produced; its status drives both loss
  // handling and the event report.
  status = codec_->DecodeFrame(nullptr, 0, planes, &info);
  HandleLoss(status);
  HandleReport(status);
  if (status != 0) {
    VZ_LOG_BUDGETED("failed,uiTimeStamp=%d iLen=%d ret=%d", static_cast<int32_t>(time_stamp), length, status);
    return VSE_E_FAIL;
  }
  // A call that yields no picture is still a success with nothing delivered.
  if (info.picture_ready != 1) return VSE_S_OK;
  // buffer_kind 1 hands the codec's first plane straight to the sink, with no conversion or
  // allocation.
  if (info.buffer_kind == 1) {
    sink_->OnDecodedImage(time_stamp, planes[0], info);
    return VSE_S_OK;
  }
  const DecodeBufferInfo described{info.width, info.height, info.strides[0], info.strides[1]};
  IVideoSample* sample = converter_->ConvertDecodedImage(output_format_, described, allocator_, planes);
  if (sample == nullptr) {
    // A picture that reaches nobody is a failure, not a decode.
    VZ_LOG_OBJ("picture %dx%d not converted to format 0x%X", info.width, info.height, output_format_);
    return VSE_E_FAIL;
  }
  sink_->OnDecoded(output_format_, time_stamp, info.width, info.height, sample);
  // The converter's reference is dropped after OnDecoded returns, so a sink that keeps the sample
  // must AddRef it.
  sample->Release();
  return VSE_S_OK;
}

// answer 0 requests nothing, 1 requests a refresh and 2 a key frame. For example, in SVC mode a
// status with kDecodeNoParameterSets gives 2, and with recovery on that becomes a key-frame
// request. A status with only kDecodeReferenceLost while the state read fails (lost == -1) gives
// 0, so nothing is requested.
void CVzH264SvcDecoder::HandleLoss(int32_t status) {
  int32_t answer = 0;
  const bool recovery = loss_recovery_.load() != 0;
  if (mode_ == kModeSimple) {
    answer = status != 0 ? 2 : 0;
  } else {
    // -1 stands for an unreadable state, which matches none of the tests below.
    const int32_t lost = CodecOption(vzh264::kDecoderReferenceLossState, -1);
    if (status != 0) {
      if ((status & vzh264::kDecodeNoParameterSets) != 0) {
        answer = 2;
      } else if (((status & vzh264::kDecodeReferenceLost) != 0 && lost == 1) || lost == 0) {
        answer = 1;
      }
    } else if (recovery && lost == 0) {
      // A clean picture: remember the codec's long-term reference for the
      // next refresh request, forgotten when a new IDR picture began.
      const uint32_t idr = static_cast<uint32_t>(CodecOption(vzh264::kDecoderIdrPictureId, 0));
      if (idr != refresh_.words[1]) {
        refresh_.words[1] = idr;
        refresh_.words[2] = kNoRemembered;
      }
      const int32_t long_term = CodecOption(vzh264::kDecoderLongTermFrame, -1);
      // A negative answer keeps the earlier reference, or the no-reference marker.
      if (long_term >= 0) refresh_.words[2] = static_cast<uint32_t>(long_term);
    }
  }
  if (answer == 0) return;
  // A refresh block is built only in SVC mode with recovery on; any other nonzero answer falls
  // through to a key-frame request.
  if (recovery && mode_ == kModeSvc) {
    if (answer == 2) {
      sink_->RequestKeyFrame();
      return;
    }
    const uint32_t idr = static_cast<uint32_t>(CodecOption(vzh264::kDecoderIdrPictureId, 0));
    if (idr != refresh_.words[1]) {
      refresh_.words[1] = idr;
      refresh_.words[2] = kNoRemembered;
    }
    refresh_.words[0] = 1;
    // An unreadable long-term frame becomes all ones, the same value as kNoRemembered.
    refresh_.words[3] = static_cast<uint32_t>(CodecOption(vzh264::kDecoderLongTermFrame, -1));
    const uint8_t* bytes = nullptr;
    int size = 0;
    // bytes points at the serialised block; size is not passed on, and the channel's
    // RequestRefresh reads four 32-bit words from it.
    refresh_.Serialise(&bytes, &size);
    sink_->RequestRefresh(bytes);
    return;
  }
  sink_->RequestKeyFrame();
}

void CVzH264SvcDecoder::HandleReport(int32_t status) {
  // Nothing is sent unless the codec reports a pending event; word 0 differs between a failed and
  // a successful status.
  if (CodecOption(vzh264::kDecoderReportPending, 0) == 0) return;
  report_.words = {status != 0 ? 5u : 4u, static_cast<uint32_t>(CodecOption(vzh264::kDecoderIdrPictureId, 0)),
                   static_cast<uint32_t>(CodecOption(vzh264::kDecoderFrameNumber, 0))};
  const uint8_t* bytes = nullptr;
  int size = 0;
  report_.Serialise(&bytes, &size);
  sink_->ReportDecoderEvent(bytes);
}
