// Dialogs from descriptions, their keys and their controls, headless.
#include <gtest/gtest.h>

#include "uikit/test_bundle_testlib.h"
#include "uikit/vz_dialog.h"
#include "uikit/window_helpers.h"
#include "platform/clock.h"
#include "platform/run_loop.h"
#include "platform/text.h"
#include "platform/ui/headless.h"

namespace {

// Every character is 7 pixels wide, 12 high.
class FixedMeasurer : public vz::TextMeasurer {
 public:
  // Measures in UTF-16 units, so a surrogate pair counts as two characters, 14 pixels wide.
  vz::Size MeasureText(std::string_view utf8, const vz::Font&) override {
    return {static_cast<int>(vz::Utf8ToUtf16(utf8).size()) * 7, 12};
  }
};

// Dialog 300, 300 by 120 pixels. Its controls, in tab order: the label with string 901, two edit
// boxes (the second is the password box), the check box, and the OK and Cancel buttons with ids 1
// and 2.
const char kDialogs[] = R"(
dialog 300 300 120 style=0x80C80080 caption=900
control 10 STATIC 8 8 200 20 style=0x50000000 text=901
control 11 EDIT 8 30 200 24 style=0x50810080 text=""
control 12 EDIT 8 60 200 24 style=0x508100A0 text=""
control 13 BUTTON 8 90 80 24 style=0x50010003 text="Remember"
control 1 BUTTON 120 90 80 24 style=0x50010001 text="OK"
control 2 BUTTON 210 90 80 24 style=0x50010000 text="Cancel"
end
)";

class DialogTest : public ::testing::Test {
 protected:
  // Installs the strings and descriptions and makes the headless system current, so that Build's
  // fallback finds it; TearDown clears it again.
  void SetUp() override {
    bundle_.String(900, "Title").String(901, "Label text").String(50013, "OK").String(50011, "Cancel")
        .String(910, "Really?").String(911, "Question").Dialogs(kDialogs).Install();
    vz::WindowSystem::SetCurrent(system_.get());
  }
  void TearDown() override { vz::WindowSystem::SetCurrent(nullptr); }

  // Screen point of a control's centre.
  vz::Point CentreOf(CVzControl* control) {
    const vz::Rect b = control->window()->bounds();
    return control->window()->ToScreen({b.Width() / 2, b.Height() / 2});
  }
  // Posted before DoModal, so the script runs inside the nested loop, after the window has been
  // shown.
  int RunModal(CVzDialog& dialog, std::function<void()> script) {
    loop_.Post(std::move(script));
    return dialog.DoModal(nullptr, system_.get());
  }

  TestBundle bundle_;
  vz::FakeClock clock_;
  vz::RunLoop loop_{clock_};
  // One 800x600 desktop, unless a test sets monitors.
  std::unique_ptr<vz::HeadlessWindowSystem> system_ = vz::HeadlessWindowSystem::Create({800, 600});
};

// Centring: (800 - 300) / 2 = 250 and (600 - 120) / 2 = 240 give {250, 240, 550, 360}.
TEST_F(DialogTest, ControlsComeFromTheDescriptionWithTheirTexts) {
  CVzDialog dialog(300);
  ASSERT_TRUE(dialog.Create(nullptr, system_.get()));
  EXPECT_EQ(dialog.GetDlgItemText(10), u"Label text");
  EXPECT_NE(dialog.GetDlgItemAs<CEditBox>(11), nullptr);
  EXPECT_TRUE(dialog.GetDlgItemAs<CEditBox>(12)->IsPassword());
  EXPECT_NE(dialog.GetDlgItemAs<CCheckBox>(13), nullptr);
  EXPECT_TRUE(dialog.GetDlgItemAs<CPushButton>(1)->IsDefault());
  EXPECT_EQ(dialog.GetDlgItem(99), nullptr);
  // Centred in the work area, titled from the string.
  EXPECT_EQ(dialog.window()->bounds(), (vz::Rect{250, 240, 550, 360}));
  // Title comes from caption string 900.
  EXPECT_NE(system_->FindWindowByTitle("Title"), nullptr);
  // The first control that takes the focus has it.
  EXPECT_TRUE(dialog.GetDlgItem(11)->window()->HasFocus());
}

// The constructor leaves loaded_ false, so Build fails: Create gives false and DoModal gives -1.
TEST_F(DialogTest, AMissingDescriptionGivesNoDialog) {
  CVzDialog dialog(12345);
  EXPECT_FALSE(dialog.Create(nullptr, system_.get()));
  EXPECT_EQ(dialog.DoModal(nullptr, system_.get()), -1);
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscCancels) {
  CVzDialog dialog(300);
  // The focus is in edit box 11, not on a push button, so Enter presses the default button, OK.
  EXPECT_EQ(RunModal(dialog, [&] { system_->SendKey(vz::keys::kReturn); }), IDOK);
  CVzDialog second(300);
  EXPECT_EQ(RunModal(second, [&] { system_->SendKey(vz::keys::kEscape); }), IDCANCEL);
  CVzDialog third(300);
  // Clicking the Cancel button goes through its command handler to OnCancel.
  EXPECT_EQ(RunModal(third, [&] { system_->ClickForTesting(CentreOf(third.GetDlgItem(2))); }), IDCANCEL);
}

// The focus starts in box 11, and each Tab moves it one stop along the description's order: 11,
// 12, then check box 13.
TEST_F(DialogTest, TabMovesTheFocusAndTypedTextGoesToTheFocusedBox) {
  CVzDialog dialog(300);
  std::u16string name, password;
  bool checked = false;
  RunModal(dialog, [&] {
    system_->TypeTextForTesting("alice");
    system_->SendKey(vz::keys::kTab);
    system_->TypeTextForTesting("s3cret");
    system_->SendKey(vz::keys::kTab);
    // Space toggles the focused check box.
    system_->SendKey(vz::keys::kSpace);  // the check box
    name = dialog.GetDlgItemText(11);
    password = dialog.GetDlgItemText(12);
    checked = dialog.GetDlgItemAs<CCheckBox>(13)->GetCheck();
    system_->SendKey(vz::keys::kEscape);
  });
  EXPECT_EQ(name, u"alice");
  EXPECT_EQ(password, u"s3cret");
  EXPECT_TRUE(checked);
}

// The posted reset runs inside the loop. The destructor ends the loop and drops the window, and
// DoModal sees the dead alive flag and returns without touching the deleted object.
TEST_F(DialogTest, ADialogDestroyedDuringItsModalLoopReturnsCancel) {
  auto dialog = std::make_unique<CVzDialog>(300);
  CVzDialog* raw = dialog.get();
  loop_.Post([&] { dialog.reset(); });
  EXPECT_EQ(raw->DoModal(nullptr, system_.get()), IDCANCEL);
  EXPECT_TRUE(system_->TopLevelWindows().empty());
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRuns) {
  struct Plain : vz::WindowDelegate {
    void OnPaint(vz::Canvas&) override {}
  } plain;
  vz::WindowParams params;
  params.bounds = vz::Rect::FromXYWH(0, 0, 100, 100);
  auto owner = system_->CreateWindow(params, &plain);
  owner->Show();
  CVzDialog dialog(300);
  bool enabled_during = true;
  loop_.Post([&] {
    // Read inside the loop, while DoModal holds the owner disabled.
    enabled_during = owner->IsEnabled();
    system_->SendKey(vz::keys::kEscape);
  });
  dialog.DoModal(owner.get(), system_.get());
  EXPECT_FALSE(enabled_during);
  EXPECT_TRUE(owner->IsEnabled());
}

// On a desktop of two monitors a dialog without a parent shows on the one the
// user looks at (the pointer's, or our focused window's), whole, never in the
// middle of the desktop across both.
TEST_F(DialogTest, WithoutAParentTheDialogIsCentredOnTheMonitorTheUserLooksAt) {
  // Left monitor: full area {0,0,400,600}, work area {0,0,400,560}. Right monitor: full area
  // {400,0,800,600}, work area {400,40,800,600}.
  system_->SetMonitors({{vz::Rect{0, 0, 400, 600}, vz::Rect{0, 0, 400, 560}, true, "left"},
                        {vz::Rect{400, 0, 800, 600}, vz::Rect{400, 40, 800, 600}, false, "right"}});
  system_->SetPointerPosition({700, 100});
  CVzDialog on_pointer(300);
  ASSERT_TRUE(on_pointer.Create(nullptr, system_.get()));
  // 400 + (400 - 300) / 2 = 450 and 40 + (560 - 120) / 2 = 260.
  EXPECT_EQ(on_pointer.window()->bounds(), (vz::Rect{450, 260, 750, 380}));  // the right monitor's work area
  on_pointer.DestroyWindow();

  struct Plain : vz::WindowDelegate {
    void OnPaint(vz::Canvas&) override {}
  } plain;
  vz::WindowParams params;
  params.bounds = vz::Rect::FromXYWH(20, 20, 100, 100);
  // A visible, focused window of our own, at (20, 20), inside the left monitor.
  auto focused = system_->CreateWindow(params, &plain);
  focused->Show();
  focused->Focus();
  CVzDialog on_focus(300);
  ASSERT_TRUE(on_focus.Create(nullptr, system_.get()));
  // The active window's bounds pick the left work area: (400 - 300) / 2 = 50 and (560 - 120) / 2 =
  // 220.
  EXPECT_EQ(on_focus.window()->bounds(), (vz::Rect{50, 220, 350, 340}));  // the left one's
}

class EditBoxTest : public DialogTest {
 protected:
  // Each test starts with the dialog shown and box 11 focused, and both boxes measure text with
  // the fixed 7-pixel measurer.
  void SetUp() override {
    DialogTest::SetUp();
    dialog_ = std::make_unique<CVzDialog>(300);
    ASSERT_TRUE(dialog_->Create(nullptr, system_.get()));
    edit_ = dialog_->GetDlgItemAs<CEditBox>(11);
    edit_->SetTextMeasurerForTesting(&measurer_);
    password_ = dialog_->GetDlgItemAs<CEditBox>(12);
    password_->SetTextMeasurerForTesting(&measurer_);
  }
  FixedMeasurer measurer_;
  void TearDown() override {
    dialog_.reset();
    DialogTest::TearDown();
  }
  std::unique_ptr<CVzDialog> dialog_;
  CEditBox* edit_ = nullptr;
  CEditBox* password_ = nullptr;
};

TEST_F(EditBoxTest, CaretSelectionAndDeletion) {
  system_->TypeTextForTesting("hello");
  EXPECT_EQ(edit_->caret_for_testing(), 5u);
  // 5 characters times 7 pixels.
  EXPECT_EQ(edit_->CaretX(), 35);
  system_->SendKey(vz::keys::kLeft, "", vz::kModShift);
  system_->SendKey(vz::keys::kLeft, "", vz::kModShift);
  // Two Shift+Left presses from caret 5 select characters 3 to 5, "lo".
  EXPECT_EQ(edit_->selection_start(), 3u);
  EXPECT_EQ(edit_->selection_end(), 5u);
  // Typing replaces the selection: "hel" + "p!".
  system_->TypeTextForTesting("p!");
  EXPECT_EQ(edit_->GetWindowText(), u"help!");
  // Home then Delete removes 'h'; End then Backspace removes '!'.
  system_->SendKey(vz::keys::kHome);
  system_->SendKey(vz::keys::kDelete);
  system_->SendKey(vz::keys::kEnd);
  system_->SendKey(vz::keys::kBackSpace);
  EXPECT_EQ(edit_->GetWindowText(), u"elp");
  // Ctrl+A selects all, so the typed "x" replaces everything.
  system_->SendKey(vz::keys::kLowerA, "", vz::kModControl);
  system_->TypeTextForTesting("x");
  EXPECT_EQ(edit_->GetWindowText(), u"x");
}

TEST_F(EditBoxTest, AClickPutsTheCaretAtTheNearestCharacter) {
  edit_->SetWindowText(u"abcdef");
  // Text starts 4 pixels in; 3 characters end at 21.
  const vz::Point origin = edit_->window()->ToScreen({4, 12});
  // 22 pixels lies between the 3rd character's end at 21 and the 4th's at 28. It is nearer 21, so
  // the caret goes to 3.
  system_->ClickForTesting({origin.x + 22, origin.y});
  EXPECT_EQ(edit_->caret_for_testing(), 3u);
  // Past the text's end at 6 * 7 = 42, so the caret goes to the end.
  system_->ClickForTesting({origin.x + 180, origin.y});
  EXPECT_EQ(edit_->caret_for_testing(), 6u);
}

TEST_F(EditBoxTest, SurrogatePairsAreOneCaretStep) {
  // Three UTF-16 units: 'a' and a surrogate pair.
  system_->TypeTextForTesting("a\xF0\x9F\x98\x80");  // 'a' and U+1F600
  EXPECT_EQ(edit_->GetWindowText().size(), 3u);
  // Left steps over the whole pair to index 1, and Delete then removes both units.
  system_->SendKey(vz::keys::kLeft);
  EXPECT_EQ(edit_->caret_for_testing(), 1u);
  system_->SendKey(vz::keys::kDelete);
  EXPECT_EQ(edit_->GetWindowText(), u"a");
}

TEST_F(EditBoxTest, TheLimitCutsTypedAndPastedText) {
  edit_->SetLimitText(4);
  // Typing stops at 4 characters.
  system_->TypeTextForTesting("abcdef");
  EXPECT_EQ(edit_->GetWindowText(), u"abcd");
  edit_->SetWindowText(u"");
  // The expected "1234" shows the line break is not kept and the limit cuts the rest.
  system_->SetClipboardText("12\n345678");
  system_->SendKey(vz::keys::kLowerV, "", vz::kModControl);
  loop_.RunUntilIdle();  // the clipboard answers on the loop
  EXPECT_EQ(edit_->GetWindowText(), u"1234");
}

TEST_F(EditBoxTest, PasswordsShowBulletsAndAreNeverCopied) {
  password_->window()->Focus();
  system_->TypeTextForTesting("pw");
  EXPECT_EQ(password_->GetWindowText(), u"pw");
  // One bullet per character; GetWindowText still returns the real text.
  EXPECT_EQ(password_->DisplayText(), u"\u25CF\u25CF");
  system_->SetClipboardText("unchanged");
  // Select all and copy on the password box; the clipboard must still read "unchanged".
  system_->SendKey(vz::keys::kLowerA, "", vz::kModControl);
  system_->SendKey(vz::keys::kLowerC, "", vz::kModControl);
  std::string clipboard;
  system_->RequestClipboardText([&](std::string text) { clipboard = text; });
  loop_.RunUntilIdle();
  EXPECT_EQ(clipboard, "unchanged");
}

TEST_F(DialogTest, MessageBoxesReturnTheButtonPressed) {
  loop_.Post([&] {
    vz::Window* box = system_->FindWindowByTitle("Question");
    ASSERT_NE(box, nullptr);
    // The focused push button beats the default in OnKey, so Return presses No.
    system_->SendKey(vz::keys::kTab);  // from Yes to No
    system_->SendKey(vz::keys::kReturn);
  });
  EXPECT_EQ(ResourceMessageBox(nullptr, 910, 911, MB_YESNO, system_.get()), IDNO);
  // Nothing is focused by hand here, so Return presses the box's default button.
  loop_.Post([&] { system_->SendKey(vz::keys::kReturn); });
  EXPECT_EQ(ResourceMessageBox(nullptr, 910, 911, MB_OKCANCEL, system_.get()), IDOK);
}

// The stop question is a warning kept above everything: both bits count.
TEST_F(DialogTest, MessageBoxesHonourTheIconAndTopmostBits) {
  // Flags of a plain MB_YESNO box, read inside its loop.
  uint32_t plain_flags = 0, warning_flags = 0;
  loop_.Post([&] {
    plain_flags = system_->FindWindowByTitle("Question")->flags();
    system_->SendKey(vz::keys::kEscape);
  });
  ResourceMessageBox(nullptr, 910, 911, MB_YESNO, system_.get());
  loop_.Post([&] {
    vz::Window* box = system_->FindWindowByTitle("Question");
    warning_flags = box->flags();
    const vz::Image& picture = system_->Render(box);
    const vz::Rect icon = MessageBoxIconRect(0x40034);
    // The warning sign's yellow shows in the middle of its place.
    EXPECT_EQ(picture.GetPixel(icon.left + icon.Width() / 2 - 6, icon.top + icon.Height() * 3 / 4) & 0xFFFFFF,
              0xF2B100u);
    system_->SendKey(vz::keys::kEscape);
  });
  // The same question with the warning's flag value.
  ResourceMessageBox(nullptr, 910, 911, 0x40034, system_.get());
  EXPECT_EQ(plain_flags & vz::kWindowTopmost, 0u);
  EXPECT_NE(warning_flags & vz::kWindowTopmost, 0u);
  EXPECT_TRUE(MessageBoxIconRect(MB_YESNO).IsEmpty());

  // The text moves right of the icon and never under it.
  FixedMeasurer measurer;
  // Both descriptions laid out with the fixed measurer. The warning's text control must start
  // right of the icon and end 16 pixels before the right edge; the plain text starts at 16.
  const auto plain = MessageBoxDescription(u"Stop sharing?", u"Q", MB_YESNO, measurer);
  const auto warning = MessageBoxDescription(u"Stop sharing?", u"Q", 0x40034, measurer);
  EXPECT_GE(warning.controls[0].x, MessageBoxIconRect(0x40034).right);
  EXPECT_LE(warning.controls[0].x + warning.controls[0].width, warning.width - 16);
  EXPECT_EQ(plain.controls[0].x, 16);
}

TEST_F(DialogTest, FormattedTextsAndTransparency) {
  CVzDialog dialog(300);
  ASSERT_TRUE(dialog.Create(nullptr, system_.get()));
  EXPECT_TRUE(SetDlgItemTextFormat(&dialog, 10, u"%s:%d", u"proxy.example", 8080));
  EXPECT_EQ(dialog.GetDlgItemText(10), u"proxy.example:8080");
  EXPECT_FALSE(SetDlgItemTextFormat(&dialog, 99, u"%d", 1));
  // Opacity set to 128 reads back 128.
  EXPECT_EQ(SetLayeredWindowAttributesEx(dialog.window(), 128), 1);
  EXPECT_EQ(dialog.window()->opacity(), 128);
  // 0 is expected to read back as fully opaque, 255. A null window makes the call return 0.
  EXPECT_EQ(SetLayeredWindowAttributesEx(dialog.window(), 0), 1);
  EXPECT_EQ(dialog.window()->opacity(), 255);
  EXPECT_EQ(SetLayeredWindowAttributesEx(nullptr, 10), 0);
}

}  // namespace
