// The X11 screen source: XRandR monitors, MIT-SHM reads with an XGetImage
// fall-back, XFixes cursor images and EWMH window lists (ICCCM's where a
// manager publishes none). Its own connection, used only by the thread that
// opened it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <emmintrin.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform_log.h"
#include "platform/screen/screen_source.h"
#include "platform/screen/screen_source_x11_test_hooks.h"
#include "platform/screen/x11_client_windows.h"
#include "platform/screen/x11_screen_watch.h"
#include "platform/screen/x11_window_facts.h"
#include "platform/screen/xinerama_heads.h"
#include "platform/ui/x11_client_identity.h"
#include "platform/ui/x11_error_trap.h"
#include "platform/ui/xlib_threads.h"

namespace vz {
namespace {

constexpr int kMaxCursorSide = 1024;

// Errors from requests on windows that vanished meanwhile are expected:
// they are trapped with the window layer's trap, the one error handler of
// the process (two handlers that each pass on to the other would call each
// other without end on an error neither traps).
using ErrorTrap = X11ErrorTrap;

// The connection outlives the source while images attached to it remain:
// an image detaches its segment through it when it goes.
struct X11Connection {
  explicit X11Connection(Display* d) : display(d) {}
  ~X11Connection() { XCloseDisplay(display); }
  Display* display;
};

// Screens of depth 24/32 whose 32-bit pixels are already B,G,R,x in memory.
bool DirectLayout(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
         image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

// An image whose pixels are a shared-memory segment the server writes into.
class X11ShmImage : public ScreenImage {
 public:
  X11ShmImage(std::shared_ptr<X11Connection> connection, XImage* image, const XShmSegmentInfo& segment,
              const void* owner)
      : ScreenImage(reinterpret_cast<uint32_t*>(image->data), image->width, image->height),
        connection_(std::move(connection)),
        image_(image),
        segment_(segment),
        owner_(owner) {
    // Xlib finds the segment of a read through the image; the record it was
    // made with was a local of the caller.
    image_->obdata = reinterpret_cast<char*>(&segment_);
  }
  ~X11ShmImage() override {
    XShmDetach(connection_->display, &segment_);
    XSync(connection_->display, False);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
  }
  XImage* image() { return image_; }
  XShmSegmentInfo* segment() { return &segment_; }
  const void* owner() const { return owner_; }

 private:
  std::shared_ptr<X11Connection> connection_;
  XImage* image_;
  XShmSegmentInfo segment_;
  const void* owner_;
};

// A shared-memory image of width x height with its segment attached to the
// server, the segment at least `min_bytes` long; null (with a log line) when
// any step fails.
XImage* CreateShmImage(Display* display, int width, int height, XShmSegmentInfo* segment, size_t min_bytes = 0) {
  const int screen = DefaultScreen(display);
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, segment, width, height);
  if (!image) {
    PlatformLog("screen: XShmCreateImage failed");
    return nullptr;
  }
  const size_t bytes = std::max(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height), min_bytes);
  segment->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment->shmid < 0) {
    PlatformLog("screen: shmget failed: %s", strerror(errno));
    XDestroyImage(image);
    return nullptr;
  }
  segment->shmaddr = image->data = static_cast<char*>(shmat(segment->shmid, nullptr, 0));
  segment->readOnly = False;
  ErrorTrap trap(display);
  const Bool attached = segment->shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, segment);
  const bool failed = !attached || trap.Failed();
  // Marked for removal now so the segment goes with the process whatever happens.
  shmctl(segment->shmid, IPC_RMID, nullptr);
  if (failed) {
    PlatformLog("screen: the server cannot attach shared memory (remote display?)");
    if (segment->shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment->shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

class X11ScreenSource : public ScreenSource {
 public:
  X11ScreenSource(Display* display, bool use_shm, bool watch_windows)
      : connection_(std::make_shared<X11Connection>(display)), display_(display), facts_(display, LocalHostName(), watch_windows),
        root_children_(display, watch_windows) {
    root_ = DefaultRootWindow(display_);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    shm_ok_ = use_shm && XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
    int event_base = 0, error_base = 0;
    fixes_ok_ = XFixesQueryExtension(display_, &event_base, &error_base);
    randr_ok_ = XRRQueryExtension(display_, &event_base, &error_base);
    const std::string compositor = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    compositor_atom_ = XInternAtom(display_, compositor.c_str(), False);
    if (watch_windows) watch_.emplace(display_, compositor_atom_);
  }
  ~X11ScreenSource() override { DropShm(); }

  ScreenRect Bounds() override {
    const int screen = DefaultScreen(display_);
    return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
  }

  std::vector<ScreenMonitor> Monitors() override {
    std::vector<ScreenMonitor> result;
    if (!randr_ok_) return result;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display_, root_, True, &count);
    if (!monitors) {
      PlatformLog("screen: XRRGetMonitors failed");
      return result;
    }
    for (int i = 0; i < count; ++i) {
      ScreenMonitor m;
      m.bounds = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
      m.primary = monitors[i].primary != 0;
      if (char* name = monitors[i].name != None ? XGetAtomName(display_, monitors[i].name) : nullptr) {
        m.name = name;
        XFree(name);
      }
      if (!m.bounds.empty()) result.push_back(std::move(m));
    }
    XRRFreeMonitors(monitors);
    // Xinerama's heads where RandR tells of the first screen's only.
    if (result.size() < 2) {
      const std::vector<XineramaHead> heads = ReadXineramaHeads(display_);
      if (!heads.empty()) result.clear();
      for (const XineramaHead& head : heads) {
        ScreenMonitor m;
        m.bounds = {head.x, head.y, head.width, head.height};
        m.primary = result.empty();
        m.name = "head " + std::to_string(head.number);
        result.push_back(std::move(m));
      }
    }
    return result;
  }

  bool ReadPixels(const ScreenRect& rect, ScreenPixels* out) override {
    if (!ScreenRectInside(rect, Bounds())) {
      PlatformLog("screen: %d,%d %dx%d is outside the screen", rect.x, rect.y, rect.width, rect.height);
      return false;
    }
    used_shm_ = false;
    if (shm_ok_ && ReadShm(rect, out)) {
      used_shm_ = true;
      return true;
    }
    return ReadPlain(rect, out);
  }

  std::unique_ptr<ScreenImage> NewImage(int width, int height) override {
    if (shm_ok_ && width > 0 && height > 0) {
      XShmSegmentInfo segment{};
      if (XImage* image = CreateShmImage(display_, width, height, &segment)) {
        // Only a layout the compare can read as it stands, rows without padding.
        if (DirectLayout(image) && image->bytes_per_line == width * 4) {
          std::memset(image->data, 0, static_cast<size_t>(image->bytes_per_line) * height);
          return std::make_unique<X11ShmImage>(connection_, image, segment, this);
        }
        XShmDetach(display_, &segment);
        XSync(display_, False);
        shmdt(segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
      }
    }
    return ScreenSource::NewImage(width, height);
  }

  ScreenReadResult ReadInto(const ScreenRect& rect, ScreenImage* image, int x, int y) override {
    auto* shared = dynamic_cast<X11ShmImage*>(image);
    // Whole rows of an image of this connection: the server writes them in
    // place. Anything else takes the read-and-copy path.
    if (!shared || shared->owner() != this || in_place_failed_ || x != 0 || rect.width != image->width() || y < 0 ||
        rect.height <= 0 || y + rect.height > image->height())
      return ReadByCopy(rect, image, x, y);
    if (!ScreenRectInside(rect, Bounds())) {
      PlatformLog("screen: %d,%d %dx%d is outside the screen", rect.x, rect.y, rect.width, rect.height);
      return ScreenReadResult::kReadFailed;
    }
    XImage* view = shared->image();
    char* const base = view->data;
    const int saved_h = view->height;
    view->data = base + static_cast<size_t>(y) * view->bytes_per_line;
    view->height = rect.height;
    ErrorTrap trap(display_);
    const Bool ok = XShmGetImage(display_, root_, view, rect.x, rect.y, AllPlanes);
    const bool failed = !ok || trap.Failed();
    view->data = base;
    view->height = saved_h;
    used_shm_ = !failed;
    if (failed) {
      // Not tried again on this connection: every round would fail and log.
      PlatformLog("screen: XShmGetImage of %dx%d into an image failed; reading by copy from now on", rect.width,
                  rect.height);
      in_place_failed_ = true;
      return ReadByCopy(rect, image, x, y);
    }
    return ScreenReadResult::kOk;
  }

  bool ReadCursor(ScreenCursor* out) override {
    if (!fixes_ok_) return false;
    if (watch_) {
      // Unchanged since the last read: the kept one, without asking.
      TakeEvents();
      if (!watch_->TakeCursorChanged() && cursor_kept_) {
        *out = cursor_;
        return true;
      }
      cursor_kept_ = ReadCursorNow(out);
      if (cursor_kept_) cursor_ = *out;
      return cursor_kept_;
    }
    return ReadCursorNow(out);
  }

  bool CompositionEnabled() override {
    if (compositor_atom_ == None) return false;
    if (watch_) {
      TakeEvents();
      bool told = false;
      const bool owned = watch_->CompositorOwned(&told);
      if (told) return owned;
    }
    return XGetSelectionOwner(display_, compositor_atom_) != None;
  }

  std::vector<ScreenWindow> Windows() override {
    if (!watch_) return ListWindows();
    TakeEvents();
    // Nothing of the windows told since the last list: the list stands, its
    // windows where their events last put them.
    if (!watch_->TakeWindowsChanged()) {
      if (std::exchange(places_moved_, false)) PlaceKeptChildren();
      return windows_;
    }
    places_moved_ = false;
    windows_ = ListWindows();
    return windows_;
  }

  void TakeEvents() override {
    if (!watch_) return;
    // The window events the watch takes in go to the kept window facts.
    watch_->TakeEvents([this](const XEvent& event) {
      const bool listed = root_children_.Take(event);
      facts_.Take(event);
      // A root child moved or resized in its place in the stack: a list made
      // of root children alone (no manager) stands with its new place, and
      // asks the server nothing (a window dragged steps many times a second).
      if (listed || !listed_from_children_) return true;
      places_moved_ = true;
      return false;
    });
  }

 private:
  bool ReadCursorNow(ScreenCursor* out) {
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image) {
      PlatformLog("screen: XFixesGetCursorImage failed");
      return false;
    }
    bool ok = image->width <= kMaxCursorSide && image->height <= kMaxCursorSide;
    if (ok) {
      out->serial = image->cursor_serial;
      out->width = image->width;
      out->height = image->height;
      out->hot_x = image->xhot;
      out->hot_y = image->yhot;
      out->x = image->x;
      out->y = image->y;
      const size_t n = static_cast<size_t>(image->width) * image->height;
      out->argb.resize(n);
      // Xlib hands the pixels out as longs, 32 significant bits each.
      for (size_t i = 0; i < n; ++i) out->argb[i] = static_cast<uint32_t>(image->pixels[i]);
    } else {
      PlatformLog("screen: cursor of %dx%d refused", image->width, image->height);
    }
    XFree(image);
    return ok;
  }

  void PlaceKeptChildren() {
    for (ScreenWindow& w : windows_) {
      X11RootChildren::Child child;
      if (root_children_.Kept(static_cast<::Window>(w.id), &child)) w.bounds = child.place;
    }
  }

  std::vector<ScreenWindow> ListWindows() {
    std::vector<ScreenWindow> result;
    bool from_children = true;
    // Windows go at any moment: a request on one that went fails quietly
    // here, and each read's own result says so.
    ErrorTrap trap(display_);
    bool published = false;
    std::vector<unsigned long> ids =
        ReadLongProperty(display_, root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, &published);
    // After a reply: every change the server made before it has been told
    // and is in this list; one told later marks the next list's changed.
    if (watch_) {
      TakeEvents();
      watch_->TakeWindowsChanged();
    }
    // A manager without EWMH (twm), or none: the windows as ICCCM gives them.
    std::vector<IcccmClientWindow> clients;
    if (!published) {
      clients = ListIcccmClientWindows(display_, kMaxPropertyItems, &root_children_);
      ids.clear();
      for (const IcccmClientWindow& client : clients) ids.push_back(client.window);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      const Window id = ids[i];
      ScreenWindow w;
      w.id = id;
      if (i < clients.size() && clients[i].known) {
        // A root child: its place and state are the listing's.
        w.visible = clients[i].child.viewable;
        w.bounds = clients[i].child.place;
      } else {
        from_children = false;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, id, &attributes)) continue;  // gone meanwhile
        w.visible = attributes.map_state == IsViewable;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, id, root_, 0, 0, &x, &y, &child)) continue;
        w.bounds = {x, y, attributes.width, attributes.height};
      }
      const X11WindowFacts* facts = facts_.Of(id);
      if (facts == nullptr) continue;
      w.title = facts->title;
      w.pid = facts->pid;
      w.owner = facts->owner;
      w.class_name = facts->class_name;
      // A manager without EWMH says it in the ICCCM state alone.
      w.minimized = facts->hidden || (!published && facts->iconic);
      w.kind = facts->kind;
      result.push_back(std::move(w));
    }
    facts_.KeepOnly(ids);
    listed_from_children_ = from_children;
    return result;
  }

 public:
  std::vector<ScreenIcon> WindowIcons(uint64_t window) override {
    const Window id = static_cast<Window>(window);
    const Atom icon_atom = InternAtom("_NET_WM_ICON");
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(display_);
    // Its length first (a read of nothing tells what is left), so the whole
    // property is read, as far as the parser reads one.
    int status = XGetWindowProperty(display_, id, icon_atom, 0, 0, False, XA_CARDINAL, &actual, &format, &count,
                                    &after, &data);
    if (data) XFree(data);
    data = nullptr;
    if (status != Success || trap.Failed() || actual != XA_CARDINAL || format != 32) return {};
    const unsigned long items = after / 4;
    if (items > kMaxWindowIconItems) {
      PlatformLog("screen: icons of window 0x%lx are %lu items; the sizes past %zu items dropped",
                  static_cast<unsigned long>(id), items, kMaxWindowIconItems);
    }
    const long wanted = static_cast<long>(std::min<unsigned long>(items, kMaxWindowIconItems));
    status = XGetWindowProperty(display_, id, icon_atom, 0, wanted, False, XA_CARDINAL, &actual, &format, &count,
                                &after, &data);
    std::vector<ScreenIcon> icons;
    if (status == Success && !trap.Failed() && data && actual == XA_CARDINAL && format == 32) {
      icons = ParseWindowIcons({reinterpret_cast<const unsigned long*>(data), count});
      if (icons.empty()) PlatformLog("screen: icons of window 0x%lx unreadable", static_cast<unsigned long>(id));
    }
    if (data) XFree(data);
    return icons;
  }

  bool BringToFront(uint64_t window) override {
    ErrorTrap trap(display_);
    const Window id = static_cast<Window>(window);
    // A minimised window is mapped again; then the window manager is asked
    // to activate it, and without one the window is raised directly.
    XMapRaised(display_, id);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = InternAtom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager or task bar: always honoured
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    if (trap.Failed()) {
      PlatformLog("screen: window 0x%lx cannot be brought to the front", static_cast<unsigned long>(id));
      return false;
    }
    return true;
  }

  bool used_shm() const { return used_shm_; }
  unsigned long requests_sent() const { return NextRequest(display_) - 1; }
  size_t segments_made() const { return segments_made_; }
  size_t facts_read() const { return facts_.ReadsForTesting(); }
  size_t root_children_read() const { return root_children_.ReadsForTesting(); }

 private:
  // Part of an image: read into the segment and copied once, straight into
  // the image's rows (no scratch buffer between).
  ScreenReadResult ReadByCopy(const ScreenRect& rect, ScreenImage* image, int x, int y) {
    if (!shm_ok_ || !image || !ScreenRectInside({x, y, rect.width, rect.height}, {0, 0, image->width(), image->height()}) ||
        !ScreenRectInside(rect, Bounds()))
      return ScreenSource::ReadInto(rect, image, x, y);
    used_shm_ = false;
    const size_t stride = static_cast<size_t>(image->width()) * 4;
    // The image's X byte is left as the server gives it (as a read in place
    // leaves it): the rows are plain copies.
    if (ReadShm(rect, reinterpret_cast<uint8_t*>(image->Row(y) + x), stride, false)) {
      used_shm_ = true;
      return ScreenReadResult::kOk;
    }
    return ScreenSource::ReadInto(rect, image, x, y);
  }

  bool ReadShm(const ScreenRect& rect, ScreenPixels* out) {
    out->width = rect.width;
    out->height = rect.height;
    out->stride = rect.width * 4;
    out->bytes.resize(static_cast<size_t>(out->stride) * rect.height);
    return ReadShm(rect, out->bytes.data(), static_cast<size_t>(out->stride), true);
  }

  // Reads `rect` through the segment into rows of `stride` bytes at `dst`;
  // `opaque`: with the alpha byte set (ScreenPixels promise it).
  bool ReadShm(const ScreenRect& rect, uint8_t* dst, size_t stride, bool opaque) {
    // The one segment is grown to the largest read so far and kept: sampled
    // rows (1920x1) and columns (1x1080) take turns every round, and a
    // segment made for each would cost an attach here and in the server.
    const size_t bytes = image_ ? RowBytes(image_, rect.width) * static_cast<size_t>(rect.height) : 0;
    if (!image_ || bytes > segment_bytes_) {
      const size_t keep = segment_bytes_;
      DropShm();
      if (!MakeShm(rect.width, rect.height, keep)) {
        shm_ok_ = false;  // do not retry every frame
        return false;
      }
    }
    // XShmGetImage fills as much of the segment as the image's size says,
    // and the server lays the rows out for that width: any rectangle uses a
    // view of the same segment with its own row stride.
    const int saved_w = image_->width, saved_h = image_->height, saved_stride = image_->bytes_per_line;
    image_->width = rect.width;
    image_->height = rect.height;
    image_->bytes_per_line = static_cast<int>(RowBytes(image_, rect.width));
    ErrorTrap trap(display_);
    const Bool ok = XShmGetImage(display_, root_, image_, rect.x, rect.y, AllPlanes);
    const bool failed = !ok || trap.Failed();
    const bool copied = !failed && CopyRows(image_, rect.width, rect.height, dst, stride, opaque);
    image_->width = saved_w;
    image_->height = saved_h;
    image_->bytes_per_line = saved_stride;
    if (failed) {
      PlatformLog("screen: XShmGetImage failed; using XGetImage");
      DropShm();
      shm_ok_ = false;
      return false;
    }
    return copied;
  }

  // The bytes of a row of `width` pixels in the server's layout of `image`.
  static size_t RowBytes(const XImage* image, int width) {
    const int pad = image->bitmap_pad;
    return static_cast<size_t>((width * image->bits_per_pixel + pad - 1) / pad * (pad / 8));
  }

  // A segment for width x height, and never smaller than `at_least` bytes.
  bool MakeShm(int width, int height, size_t at_least) {
    image_ = CreateShmImage(display_, width, height, &segment_, at_least);
    attached_ = image_ != nullptr;
    segment_bytes_ = image_ ? std::max(RowBytes(image_, width) * static_cast<size_t>(height), at_least) : 0;
    if (attached_) ++segments_made_;
    return attached_;
  }

  void DropShm() {
    if (!image_) return;
    if (attached_) XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    attached_ = false;
    segment_bytes_ = 0;
  }

  bool ReadPlain(const ScreenRect& rect, ScreenPixels* out) {
    ErrorTrap trap(display_);
    XImage* image = XGetImage(display_, root_, rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
    if (!image || trap.Failed()) {
      PlatformLog("screen: XGetImage of %dx%d failed", rect.width, rect.height);
      if (image) XDestroyImage(image);
      return false;
    }
    const bool ok = CopyOut(image, rect.width, rect.height, out);
    XDestroyImage(image);
    return ok;
  }

  // Screens of depth 24/32 keep 32-bit pixels whose bytes are already
  // B,G,R,x on little-endian servers; other layouts go pixel by pixel.
  static bool CopyOut(XImage* image, int width, int height, ScreenPixels* out) {
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    out->bytes.resize(static_cast<size_t>(out->stride) * height);
    return CopyRows(image, width, height, out->bytes.data(), static_cast<size_t>(out->stride), true);
  }

  // Rows of the server's layout into B,G,R,A rows; with `opaque` false the
  // fourth byte of a direct layout is copied as it stands (a plain copy).
  static bool CopyRows(XImage* image, int width, int height, uint8_t* to, size_t stride, bool opaque) {
    const bool direct = DirectLayout(image);
    for (int y = 0; y < height; ++y) {
      uint8_t* dst = to + static_cast<size_t>(y) * stride;
      if (direct && !opaque) {
        std::memcpy(dst, image->data + static_cast<size_t>(y) * image->bytes_per_line, static_cast<size_t>(width) * 4);
        continue;
      }
      if (direct) {
        // Copy and opaque alpha in one pass, four pixels at a time (SSE2 is
        // part of every x86-64; the compiler leaves this loop scalar).
        const char* src = image->data + static_cast<size_t>(y) * image->bytes_per_line;
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        int x = 0;
        for (; x + 4 <= width; x += 4) {
          const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), _mm_or_si128(p, opaque));
        }
        for (; x < width; ++x) {
          uint32_t p;
          std::memcpy(&p, src + x * 4, 4);
          p |= 0xFF000000u;
          std::memcpy(dst + x * 4, &p, 4);
        }
        continue;
      }
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        dst[x * 4 + 0] = Channel(p, image->blue_mask);
        dst[x * 4 + 1] = Channel(p, image->green_mask);
        dst[x * 4 + 2] = Channel(p, image->red_mask);
        dst[x * 4 + 3] = 0xFF;
      }
    }
    return true;
  }

  static uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
  }

  unsigned long InternAtom(const char* name) { return XInternAtom(display_, name, False); }

  std::shared_ptr<X11Connection> connection_;
  Display* display_;
  Window root_ = 0;
  bool shm_ok_ = false;
  bool fixes_ok_ = false;
  bool randr_ok_ = false;
  Atom compositor_atom_ = None;  // _NET_WM_CM_S<screen>, interned once
  bool used_shm_ = false;
  bool in_place_failed_ = false;  // reads into images go by copy
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  size_t segment_bytes_ = 0;   // what segment_ holds
  size_t segments_made_ = 0;   // for tests: segments made for ReadPixels
  bool attached_ = false;
  X11WindowFactsCache facts_;
  X11RootChildren root_children_;
  // With watch_windows: what the server's events tell, and what they keep
  // standing between rounds.
  std::optional<X11ScreenWatch> watch_;
  std::vector<ScreenWindow> windows_;
  // Whether every window of windows_ is a root child whose place is kept
  // from its events, and whether one of them moved since it was listed.
  bool listed_from_children_ = false;
  bool places_moved_ = false;
  ScreenCursor cursor_;
  bool cursor_kept_ = false;
};

}  // namespace

std::unique_ptr<ScreenSource> OpenX11ScreenSource(const X11ScreenOptions& options) {
  EnsureXlibThreads();
  Display* display = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (!display) {
    PlatformLog("screen: cannot open display %s", options.display.empty() ? "$DISPLAY" : options.display.c_str());
    return nullptr;
  }
  return std::make_unique<X11ScreenSource>(display, options.use_shm, options.watch_windows);
}

bool X11ScreenUsedShmForTesting(ScreenSource* source) {
  auto* x11 = dynamic_cast<X11ScreenSource*>(source);
  return x11 && x11->used_shm();
}

size_t X11ShmSegmentsMadeForTesting(ScreenSource* source) {
  auto* x11 = dynamic_cast<X11ScreenSource*>(source);
  return x11 ? x11->segments_made() : 0;
}

size_t X11WindowFactsReadsForTesting(ScreenSource* source) {
  auto* x11 = dynamic_cast<X11ScreenSource*>(source);
  return x11 ? x11->facts_read() : 0;
}

unsigned long X11RequestsSentForTesting(ScreenSource* source) {
  auto* x11 = dynamic_cast<X11ScreenSource*>(source);
  return x11 ? x11->requests_sent() : 0;
}

size_t X11RootChildReadsForTesting(ScreenSource* source) {
  auto* x11 = dynamic_cast<X11ScreenSource*>(source);
  return x11 ? x11->root_children_read() : 0;
}

}  // namespace vz
