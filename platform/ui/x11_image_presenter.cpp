#include "platform/ui/x11_image_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <vector>

#include "platform/platform_log.h"
#include "platform/ui/x11_error_trap.h"
#include "platform/ui/xlib_threads.h"

namespace vz {
namespace {

constexpr int kMaxSide = 16384;
// A window not shown after this many pictures (a second of a camera) is
// one kept hidden: its pictures are no longer put into its background, nor
// is the server asked whether it shows at each picture.
constexpr int kBackgroundPutsAtMost = 30;

class X11ImagePresenterImpl : public X11ImagePresenter {
 public:
  X11ImagePresenterImpl(Display* display, Window window, Visual* visual, int depth, bool shm)
      : display_(display), window_(window), visual_(visual), depth_(depth), shm_ok_(shm) {
    gc_ = XCreateGC(display_, window_, 0, nullptr);
  }
  ~X11ImagePresenterImpl() override {
    if (background_ != 0) XFreePixmap(display_, background_);
    DropImage();
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  uint32_t* Buffer(int width, int height) override {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
      PlatformLog("video output: no %dx%d picture", width, height);
      return nullptr;
    }
    if (image_ != nullptr && width == width_ && height == height_) return pixels_;
    DropImage();
    if (shm_ok_ && MakeShmImage(width, height)) return pixels_;
    shm_ok_ = false;  // a server that refused once is not asked again
    plain_.assign(static_cast<size_t>(width) * height, 0);
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                          reinterpret_cast<char*>(plain_.data()), static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 32, width * 4);
    if (image_ == nullptr) {
      PlatformLog("video output: XCreateImage %dx%d failed", width, height);
      plain_.clear();
      return nullptr;
    }
    width_ = width, height_ = height;
    pixels_ = plain_.data();
    return pixels_;
  }

  bool Put(int x, int y) override {
    if (image_ == nullptr) return false;
    X11ErrorTrap trap(display_);
    if (!shown_ && background_puts_ < kBackgroundPutsAtMost) KeepAsBackground(x, y);
    if (shm_image_) {
      XShmPutImage(display_, window_, gc_, image_, 0, 0, x, y, static_cast<unsigned>(width_),
                   static_cast<unsigned>(height_), False);
    } else {
      XPutImage(display_, window_, gc_, image_, 0, 0, x, y, static_cast<unsigned>(width_),
                static_cast<unsigned>(height_));
    }
    // Failed() waits for the server, so the buffer may be filled again.
    if (trap.Failed()) {
      if (!put_failed_) PlatformLog("video output: putting the picture into 0x%lx failed", window_);
      put_failed_ = true;
      return false;
    }
    return true;
  }

  bool uses_shm() const override { return shm_image_; }
  bool KeepsBackground() const override { return !shown_ && background_puts_ < kBackgroundPutsAtMost; }

 private:
  // What is drawn into a window that is not shown is lost, while a window
  // shows its background from the moment it maps: until the window is first
  // seen shown, each picture goes into its background too (black around
  // it), so it maps with the picture. Then, or after kBackgroundPutsAtMost
  // pictures, no more reads are made and the last picture stays the
  // background: a window shown under another one (a full-screen window about
  // to go) shows it, not what lay there before, where it is uncovered. The
  // window holds it; our name for it goes.
  void KeepAsBackground(int x, int y) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) return;
    shown_ = attributes.map_state == IsViewable;
    if (shown_ || ++background_puts_ == kBackgroundPutsAtMost) {
      if (background_ != 0) {
        XFreePixmap(display_, background_);
        background_ = 0;
      }
      return;
    }
    const int width = std::max(1, attributes.width), height = std::max(1, attributes.height);
    if (background_ == 0 || width != background_width_ || height != background_height_) {
      if (background_ != 0) XFreePixmap(display_, background_);
      background_ = XCreatePixmap(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  static_cast<unsigned>(depth_));
      background_width_ = width, background_height_ = height;
      XSetForeground(display_, gc_, 0);
      XFillRectangle(display_, background_, gc_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    if (shm_image_) {
      XShmPutImage(display_, background_, gc_, image_, 0, 0, x, y, static_cast<unsigned>(width_),
                   static_cast<unsigned>(height_), False);
    } else {
      XPutImage(display_, background_, gc_, image_, 0, 0, x, y, static_cast<unsigned>(width_),
                static_cast<unsigned>(height_));
    }
    XSetWindowBackgroundPixmap(display_, window_, background_);
  }

  bool MakeShmImage(int width, int height) {
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) return false;
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * height;
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return DropShmImage("shmget");
    shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
      shm_.shmaddr = nullptr;
      return DropShmImage("shmat");
    }
    image_->data = shm_.shmaddr;
    shm_.readOnly = True;
    bool attached = false;
    {
      X11ErrorTrap trap(display_);
      attached = XShmAttach(display_, &shm_) && !trap.Failed();
    }
    // Marked for removal now: it goes when both sides have detached, even
    // if this process dies.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached) return DropShmImage("XShmAttach");
    shm_attached_ = true;
    shm_image_ = true;
    width_ = width, height_ = height;
    pixels_ = reinterpret_cast<uint32_t*>(shm_.shmaddr);
    return true;
  }

  bool DropShmImage(const char* what) {
    PlatformLog("video output: %s failed; using XPutImage", what);
    DropImage();
    return false;
  }

  void DropImage() {
    if (image_ != nullptr) {
      image_->data = nullptr;  // the memory is not Xlib's to free
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (shm_attached_) {
      XShmDetach(display_, &shm_);
      XSync(display_, False);
      shm_attached_ = false;
    }
    if (shm_.shmaddr != nullptr) {
      shmdt(shm_.shmaddr);
      shm_.shmaddr = nullptr;
    }
    shm_image_ = false;
    plain_.clear();
    pixels_ = nullptr;
    width_ = height_ = 0;
  }

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  bool shm_ok_;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;
  bool shm_image_ = false;
  std::vector<uint32_t> plain_;
  uint32_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  bool put_failed_ = false;
  bool shown_ = false;  // the window was seen shown once
  int background_puts_ = 0;  // pictures kept as its background so far
  Pixmap background_ = 0;
  int background_width_ = 0, background_height_ = 0;
};

}  // namespace

std::unique_ptr<X11ImagePresenter> X11ImagePresenter::Open(const std::string& display_name, uint64_t window,
                                                           bool allow_shm) {
  EnsureXlibThreads();
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) {
    PlatformLog("video output: cannot open the display \"%s\"", display_name.c_str());
    return nullptr;
  }
  XWindowAttributes attributes{};
  bool ok = false;
  {
    X11ErrorTrap trap(display);
    ok = XGetWindowAttributes(display, static_cast<Window>(window), &attributes) && !trap.Failed();
  }
  if (!ok) {
    PlatformLog("video output: 0x%llx is not a window", static_cast<unsigned long long>(window));
    XCloseDisplay(display);
    return nullptr;
  }
  Visual* visual = attributes.visual;
  if ((attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    PlatformLog("video output: visual of depth %d is not 8-bit RGB", attributes.depth);
    XCloseDisplay(display);
    return nullptr;
  }
  int major = 0, minor = 0;
  Bool pixmaps = False;
  const bool shm = allow_shm && XShmQueryExtension(display) && XShmQueryVersion(display, &major, &minor, &pixmaps);
  return std::make_unique<X11ImagePresenterImpl>(display, static_cast<Window>(window), visual, attributes.depth,
                                                 shm);
}

}  // namespace vz
