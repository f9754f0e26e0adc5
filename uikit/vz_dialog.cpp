/*
 * Turns a resource dialog description into a top-level window holding one control per described
 * control, in description order, and routes the controls' clicks, Enter, Esc and the close box
 * through OnCommand to OnOK and OnCancel. Create, CreateHidden and DoModal all go through Build,
 * which does nothing once a window exists. DoModal runs a nested ModalLoop that EndDialog or the
 * destructor ends. An AliveFlag is watched before each call into overridable code, so callers can
 * tell that the object was destroyed during it and then touch none of its members.
 */
#include "uikit/vz_dialog.h"

#include "uikit/combo_box.h"

#include "common/trace_client.h"
#include "outside/vzres/vzres.h"
#include "platform/run_loop.h"
#include "platform/text.h"

namespace {

// Style bits tested by WindowFlags: when none of them is set in the description's style, the
// window is also given kWindowTool.
constexpr uint32_t kStyleCaption = 0x00C00000;

// A nonzero id always wins and loads the resource string; the UTF-8 literal is used only when the
// id is 0.
std::u16string TextOf(uint32_t text_id, const std::string& literal) {
  return text_id != 0 ? vzres::LoadResString(text_id) : vz::Utf8ToUtf16(literal);
}

}  // namespace

// On a failed lookup loaded_ stays false, so Build makes no window; the id is kept only so that
// logs can name the dialog.
CVzDialog::CVzDialog(uint32_t template_id) {
  std::optional<vzres::DialogDescription> description = vzres::LoadResDialog(template_id);
  if (description) {
    description_ = std::move(*description);
    loaded_ = true;
  } else {
    description_.id = template_id;
    VZ_LOG_ERROR("dialog description [%u] not found", template_id);
  }
}

CVzDialog::CVzDialog(vzres::DialogDescription description) : description_(std::move(description)), loaded_(true) {}

// Ending a running modal loop first lets DoModal return. The controls are dropped before the
// window they were created in.
CVzDialog::~CVzDialog() {
  if (modal_ != nullptr) modal_->End(IDCANCEL);
  controls_.clear();
  window_.reset();
}

// The control is chosen by the description's class name, and for buttons by the low four bits of
// its style. An unknown name is logged and gives null, which Build skips, so the dialog is still
// made without that control.
std::unique_ptr<CVzControl> CVzDialog::MakeControl(const vzres::DialogControl& control) {
  const std::string& kind = control.control_class;
  if (kind == "STATIC") return std::make_unique<CStaticText>();
  if (kind == "EDIT") return std::make_unique<CEditBox>();
  if (kind == "PROGRESS" || kind == "msctls_progress32") return std::make_unique<CProgressBar>();
  if (kind == "COMBOBOX") return std::make_unique<CComboBox>();
  if (kind == "BUTTON") {
    const uint32_t type = control.style & 0xF;
    if (type == kButtonOwnerDraw) return std::make_unique<CImageButton>();
    if (type == 2 || type == kButtonCheckBox) return std::make_unique<CCheckBox>();
    return std::make_unique<CPushButton>();
  }
  VZ_LOG_ERROR("control [%u]: unknown class [%s]", control.id, kind.c_str());
  return nullptr;
}

uint32_t CVzDialog::WindowFlags() const {
  uint32_t flags = vz::kWindowDialog;
  if (!(description_.style & kStyleCaption)) flags |= vz::kWindowTool;
  return flags;
}

// Returns true at once when a window already exists, so a second Create only shows it again. The
// window system comes from the argument, else from the owner, else the current one.
bool CVzDialog::Build(vz::Window* owner, vz::WindowSystem* system) {
  if (window_) return true;
  if (system == nullptr) system = owner != nullptr ? &owner->system() : vz::WindowSystem::Current();
  if (system == nullptr) {
    VZ_LOG_ERROR("dialog [%u]: no window system", description_.id);
    return false;
  }
  // Checked after the window system, so a missing system is logged even when the description is
  // missing too.
  if (!loaded_) return false;
  vz::WindowParams params;
  params.bounds = vz::Rect::FromXYWH(0, 0, description_.width, description_.height);
  params.owner = owner;
  params.flags = WindowFlags();
  params.title = vz::Utf16ToUtf8(TextOf(description_.caption_id, description_.caption));
  params.class_name = "dialog-" + std::to_string(description_.id);
  PrepareWindow(params);
  // Made before the controls, because each control is created inside window_.
  window_ = system->CreateWindow(params, this);
  if (!window_) {
    VZ_LOG_ERROR("dialog [%u]: window not created", description_.id);
    return false;
  }
  // Watched before any control's handler or OnInitDialog can run subclass code that may delete
  // this.
  std::shared_ptr<const bool> alive = alive_.Watch();
  for (const vzres::DialogControl& control : description_.controls) {
    std::unique_ptr<CVzControl> made = MakeControl(control);
    // A control that cannot be made or created is skipped, and the rest are still built.
    if (!made) continue;
    if (!made->Create(window_.get(), vz::Rect::FromXYWH(control.x, control.y, control.width, control.height),
                      control.id, TextOf(control.text_id, control.text), control.style)) {
      continue;
    }
    // Reflected to the dialog; the dialog may be destroyed by the handler.
    made->SetCommandHandler([this, alive](uint32_t id, int code) {
      if (*alive) OnCommand(id, code);
    });
    // The vector's order is the tab order that MoveFocus and the first-focus loop walk.
    controls_.push_back(std::move(made));
  }
  // Centred before OnInitDialog, so an override can still move the window.
  CenterWindow(owner);
  // When OnInitDialog returns false the focus is left as the dialog set it. When the dialog was
  // destroyed inside it, the short-circuit returns false without reading window_.
  if (!OnInitDialog() || !*alive) return *alive && window_ != nullptr;
  // The focus starts on the first control that takes it.
  for (const auto& control : controls_) {
    // The same test as MoveFocus's, so the first focus is the first tab stop.
    if (control->WantsFocus() && control->IsWindowEnabled() && control->window()->IsVisible()) {
      control->window()->Focus();
      break;
    }
  }
  return true;
}

bool CVzDialog::Create(vz::Window* owner, vz::WindowSystem* system) {
  std::shared_ptr<const bool> alive = alive_.Watch();
  // OnInitDialog may have destroyed the dialog or called DestroyWindow, so both are checked before
  // showing.
  if (!Build(owner, system) || !*alive || !window_) return false;
  window_->Show(ActivateOnShow());
  return true;
}

bool CVzDialog::CreateHidden(vz::Window* owner, vz::WindowSystem* system) {
  std::shared_ptr<const bool> alive = alive_.Watch();
  return Build(owner, system) && *alive && window_ != nullptr;
}

// -1 only when Build fails. A dialog destroyed during Build gives IDCANCEL, and one ended inside
// OnInitDialog gives its result without being shown and without disabling the owner.
int CVzDialog::DoModal(vz::Window* owner, vz::WindowSystem* system) {
  std::shared_ptr<const bool> alive = alive_.Watch();
  if (!Build(owner, system)) return -1;
  if (!*alive) return IDCANCEL;
  if (ended_) return result_;  // ended from OnInitDialog
  const bool owner_was_enabled = owner != nullptr && owner->IsEnabled();
  // The owner's own alive flag lets re-enabling be skipped when the owner was destroyed while the
  // loop ran. An owner that was already disabled is left disabled.
  std::shared_ptr<const bool> owner_alive = owner != nullptr ? owner->Alive() : nullptr;
  if (owner_was_enabled) owner->SetEnabled(false);
  window_->Show(ActivateOnShow());
  vz::ModalLoop loop(vz::RunLoop::ForCurrentThread());
  // Published so that EndDialog and the destructor can end the loop. The loop lives on this stack
  // frame, so it is cleared again right after Run.
  modal_ = &loop;
  const int loop_result = loop.Run();
  if (!*alive) return IDCANCEL;  // destroyed while the loop ran: touch nothing
  modal_ = nullptr;
  if (owner_was_enabled && *owner_alive) owner->SetEnabled(true);
  if (window_) window_->Hide();
  // An EndDialog result wins. Otherwise the loop's own result is used, and a negative one becomes
  // IDCANCEL.
  return ended_ ? result_ : (loop_result >= 0 ? loop_result : IDCANCEL);
}

// Only the first call counts; later results are ignored.
void CVzDialog::EndDialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (modal_ != nullptr) {
    modal_->End(result);
  } else if (window_) {
    window_->Hide();  // modeless: the owner destroys it
  }
}

// Afterwards IsWindow is false, and Build may make the window and controls anew.
void CVzDialog::DestroyWindow() {
  controls_.clear();
  window_.reset();
}

// A linear search in description order, so with duplicate ids the first control wins.
CVzControl* CVzDialog::GetDlgItem(uint32_t id) const {
  for (const auto& control : controls_) {
    if (control->GetDlgCtrlID() == id) return control.get();
  }
  return nullptr;
}

// False when no control has the id, and nothing is changed.
bool CVzDialog::SetDlgItemText(uint32_t id, const std::u16string& text) {
  CVzControl* control = GetDlgItem(id);
  if (control == nullptr) return false;
  control->SetWindowText(text);
  return true;
}

std::u16string CVzDialog::GetDlgItemText(uint32_t id) const {
  const CVzControl* control = GetDlgItem(id);
  return control != nullptr ? control->GetWindowText() : std::u16string();
}

void CVzDialog::SetWindowText(const std::u16string& text) {
  if (window_) window_->SetTitle(vz::Utf16ToUtf8(text));
}

// Needs window_: it dereferences it for the window system. The dialog's own window is never taken
// as where the user looks. The pointer becomes a 1x1 rectangle, so MonitorOfRect can treat both
// cases alike.
vz::Rect CVzDialog::UserMonitorWorkArea() const {
  vz::WindowSystem& system = window_->system();
  const std::vector<vz::MonitorArea> monitors = system.Monitors();
  // The monitor of the window with the focus, when it is one of ours; else
  // the pointer's: where the user looks, not the middle of a desktop that
  // may straddle two monitors.
  const vz::Window* active = system.ActiveWindow();
  vz::Rect looked_at;
  if (active != nullptr && active != window_.get() && active->IsVisible()) {
    looked_at = active->bounds();
  } else {
    const vz::Point pointer = system.PointerPosition();
    looked_at = vz::Rect{pointer.x, pointer.y, pointer.x + 1, pointer.y + 1};
  }
  const vz::MonitorArea* monitor = vz::MonitorOfRect(monitors, looked_at);
  // Falls back to the system's single work area when MonitorOfRect finds no monitor.
  return monitor != nullptr ? monitor->work_area : system.WorkArea();
}

void CVzDialog::CenterWindow(vz::Window* parent) {
  if (!window_) return;
  const vz::Rect area = parent != nullptr && parent->IsVisible() ? parent->bounds() : UserMonitorWorkArea();
  const vz::Rect b = window_->bounds();
  // Example: an 800x600 area and a 300x120 window put the top left at (250, 240). Integer division
  // rounds odd leftovers down, toward the top left.
  window_->Move(area.left + (area.Width() - b.Width()) / 2, area.top + (area.Height() - b.Height()) / 2);
}

void CVzDialog::GotoDlgCtrl(uint32_t id) {
  if (CVzControl* control = GetDlgItem(id); control != nullptr && control->window() != nullptr) {
    control->window()->Focus();
  }
}

// Only clicks are handled here; other codes and ids are left to overrides.
void CVzDialog::OnCommand(uint32_t id, int code) {
  if (code != kNotifyClicked) return;
  if (id == IDOK) OnOK();
  if (id == IDCANCEL) OnCancel();
}

// Paints the whole canvas in the dialog's face colour; the controls paint themselves.
void CVzDialog::OnPaint(vz::Canvas& canvas) {
  canvas.FillRect({0, 0, canvas.size().width, canvas.size().height}, kDialogFace);
}

// The tab stops are gathered again on each press, so controls that were disabled or hidden since
// are skipped.
void CVzDialog::MoveFocus(bool forward) {
  std::vector<CVzControl*> stops;
  for (const auto& control : controls_) {
    if (control->WantsFocus() && control->IsWindowEnabled() && control->window()->IsVisible()) {
      stops.push_back(control.get());
    }
  }
  if (stops.empty()) return;
  // stops.size() means no stop has the focus. Then forward goes to the first stop and backward to
  // the last.
  size_t current = stops.size();
  for (size_t i = 0; i < stops.size(); ++i) {
    if (stops[i]->window()->HasFocus()) current = i;
  }
  size_t next = 0;
  if (current == stops.size()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    // Adding stops.size() - 1 instead of subtracting 1 keeps the unsigned index from wrapping.
    // With 3 stops and the focus on stop 0, going back gives (0 + 2) % 3 = 2.
    next = forward ? (current + 1) % stops.size() : (current + stops.size() - 1) % stops.size();
  }
  stops[next]->window()->Focus();
}

// Only presses are handled, and every handled key returns true so it goes no further.
bool CVzDialog::OnKey(const vz::KeyEvent& event) {
  if (!event.pressed) return false;
  switch (event.keysym) {
    case vz::keys::kReturn:
    case vz::keys::kKpEnter: {
      // The focused push button, else the default button, else IDOK.
      uint32_t id = IDOK;
      // Among several default buttons the last one in description order is taken.
      for (const auto& control : controls_) {
        auto* button = dynamic_cast<CPushButton*>(control.get());
        if (button != nullptr && button->IsDefault()) id = button->GetDlgCtrlID();
      }
      // A focused push button then overrides the default. A focused edit box or check box leaves
      // the default in place.
      for (const auto& control : controls_) {
        if (dynamic_cast<CPushButton*>(control.get()) != nullptr && control->window()->HasFocus()) {
          id = control->GetDlgCtrlID();
        }
      }
      // A disabled target still takes the key but sends no command. An id with no control, such as
      // IDOK in a dialog without one, is still sent.
      if (const CVzControl* control = GetDlgItem(id); control != nullptr && !control->IsWindowEnabled()) return true;
      OnCommand(id, kNotifyClicked);
      return true;
    }
    case vz::keys::kEscape:
      OnCommand(IDCANCEL, kNotifyClicked);
      return true;
    case vz::keys::kTab:
      // Shift turns Tab backward.
      MoveFocus((event.modifiers & vz::kModShift) == 0);
      return true;
    case 0xfe20:  // ISO_Left_Tab: Shift+Tab on most keyboards
      MoveFocus(false);
      return true;
    default:
      return false;
  }
}

// Only left presses reach OnBodyPress; other buttons and actions are dropped.
void CVzDialog::OnMouse(const vz::MouseEvent& event) {
  if (event.action == vz::MouseAction::kPress && event.button == vz::MouseButton::kLeft) OnBodyPress(event);
}

// The close box acts as a Cancel click, so overrides of OnCommand and OnCancel see it too.
void CVzDialog::OnCloseRequest() { OnCommand(IDCANCEL, kNotifyClicked); }
