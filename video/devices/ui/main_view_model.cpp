/*
 * Keeps the state of a video panel: roster records become tiles in strip_, one record is shown
 * large in active_, and a layout mode plus a collapsed flag decide what shows where. Roster
 * changes flow through afterRosterChange, which picks the large and specified records and then
 * runs relayoutViewContent. The strip's page callback (onPagination) then makes renderers for the
 * tiles on the page and releases the others. Each renderer is paired with a source request through
 * client_api_ under the same handle. The overlay controls show on mouse movement and hide when
 * onIdleTick finds the idle deadline passed. After cleanUp, the entry points that check
 * cleaned_up_ do nothing.
 */
#include "video/devices/ui/main_view_model.h"

#include <algorithm>

#include "common/trace_client.h"
#include "outside/vzres/vzres_ids.h"
#include "video/devices/ui/panel_helpers.h"

namespace vzpanel {
namespace {

// Picture sizes asked of the source: strip thumbnails, grid thumbnails and the large view.
constexpr int32_t kSizeStrip = kVideoSize160x90;
constexpr int32_t kSizeGrid = kVideoSize320x180;
constexpr int32_t kSizeLarge = kVideoSize640x360;

bool SendsVideo(const VideoRosterInfo& record) { return record.videoStatus == kVideoSending; }

// The renderer's address as an integer id; request and unrequest pass the same value, so they name
// the same renderer.
uintptr_t Handle(IVideoRenderer* renderer) { return reinterpret_cast<uintptr_t>(renderer); }

}  // namespace

// owner_of_ hands each container's own address to CreateVideoRenderer as the renderer's owner, and
// strip_ reports every new page through onPagination.
MainViewModel::MainViewModel(IVideoRenderService* render, IMainViewClient* client, std::string my_roster_id,
                             const vz::Clock& clock)
    : render_(render),
      client_api_(client),
      clock_(clock),
      owner_of_([](VideoContainerState* container) -> void* { return container; }),
      strip_(std::move(my_roster_id), [this](const std::vector<ThumbTile*>& page) { onPagination(page); }) {
  active_.refreshOverlay();
  showOverlayControls();
  restartIdleTimer();
}

MainViewModel::~MainViewModel() { cleanUp(); }

// Only the low 24 bits of highlight_ are used, so 0xFF00FF00 gives the colour 0x00FF00.
vz::Color MainViewModel::highlightColour() const { return vz::ColorFromColorRef(highlight_ & 0xFFFFFF); }

uint32_t MainViewModel::fullscreenButtonImage() const {
  return fullscreen_ ? vzres::IDB_VIDEO_FULLSCREEN_LEAVE : vzres::IDB_VIDEO_FULLSCREEN;
}

// ---- Participants.

void MainViewModel::addVideoRoster(const VideoRosterInfo* record, bool refresh) {
  if (record == nullptr || cleaned_up_) return;
  VZ_LOG("roster [%s] video [%d]", record->rosterId.c_str(), SendsVideo(*record) ? 1 : 0);
  if (strip_.isMine(*record)) {
    my_presenter_ = record->head.IsPresenter != 0;
    if (selection_ == kSelectionSpotlight) active_.setButtonMode(kSelectionSpotlight, my_presenter_);
  }
  if (record->head.IsInvisible != 0 || !SendsVideo(*record)) return;
  strip_.addVideoRoster(*record);
  if (!refresh) return;
  // An empty large view takes the strip's active record.
  if (active_.isActiveRecord(nullptr)) showInActiveView(strip_.activeRecord());
  afterRosterChange();
}

// Closes a batch of roster changes: one afterRosterChange runs for the whole batch, and only if
// some change asked for it.
void MainViewModel::endRosterChanges() {
  in_roster_changes_ = false;
  if (!roster_layout_due_) return;
  roster_layout_due_ = false;
  afterRosterChange();
}

// Inside a batch the work is only marked as due. The first showOverlayControls sets active_shown_
// and strip_shown_ for the current tile count, and the picks and the layout read both flags.
void MainViewModel::afterRosterChange() {
  if (in_roster_changes_) {
    roster_layout_due_ = true;
    return;
  }
  showOverlayControls();
  pickActiveForTwo();
  pickSpecifiedItem();
  relayoutViewContent();
  showOverlayControls();
  restartIdleTimer();
}

void MainViewModel::updateVideoRoster(const VideoRosterInfo& record) {
  if (cleaned_up_) return;
  VZ_LOG("roster [%s] video [%d]", record.rosterId.c_str(), SendsVideo(record) ? 1 : 0);
  // My presenter flag follows every update of my record, not only the first
  // one: I may become presenter while my tile exists or while I send no video.
  if (strip_.isMine(record)) {
    my_presenter_ = record.head.IsPresenter != 0;
    active_.setButtonMode(active_.buttonMode(), my_presenter_);
  }
  // Taken before any change, because the branches below differ on whether a tile already exists.
  const bool has_tile = strip_.itemOf(record.rosterId) != nullptr;
  if (!SendsVideo(record) || record.head.IsInvisible != 0) {
    // A participant who stops sending or hides loses the tile. Without a tile, the record still
    // reaches the strip and the large view, which drops its renderer.
    if (has_tile) {
      removeVideoRoster(&record);
    } else {
      strip_.updateVideoRoster(record);
      updateActiveVideoRoster(record);
    }
    return;
  }
  if (has_tile) {
    strip_.updateVideoRoster(record);
    updateActiveVideoRoster(record);
  } else {
    addVideoRoster(&record, true);
  }
}

// Only the record in the large view counts. A renderer is made only while the large view is shown
// and the record sends video.
void MainViewModel::updateActiveVideoRoster(const VideoRosterInfo& record) {
  if (!active_.isActiveRecord(&record)) return;
  active_.updateActiveRecord(record);
  if (!SendsVideo(record) && active_.container().renderer != nullptr) destroyActiveVideoRender();
  if (active_shown_ && SendsVideo(record) && active_.container().renderer == nullptr) createActiveVideoRender();
}

void MainViewModel::removeVideoRoster(const VideoRosterInfo* record) {
  if (record == nullptr || cleaned_up_) return;
  VZ_LOG("roster [%s] video [%d]", record->rosterId.c_str(), SendsVideo(*record) ? 1 : 0);
  // Both facts are read before strip_.removeVideoRoster deletes the tile, since the tile pointer
  // is not valid afterwards.
  const bool was_active = active_.isActiveRecord(record);
  // A spotlighted participant who leaves puts the panel back on speaker selection.
  if (selection_ == kSelectionSpotlight && was_active) {
    selection_ = kSelectionSpeaker;
    active_.setButtonMode(kSelectionSpeaker, my_presenter_);
  }
  ThumbTile* tile = strip_.itemOf(record->rosterId);
  if (tile == nullptr) return;
  const bool was_specified = strip_.specifiedItem() == tile;
  // The renderer goes before the tile, so the unrequest still reads the tile's record.
  destroyThumbItemVideoRender(tile);
  strip_.removeVideoRoster(*record);  // deletes the tile
  if (was_active) showInActiveView(strip_.activeRecord());
  if (was_specified) strip_.setSpecifiedItem(nullptr);
  afterRosterChange();
}

void MainViewModel::setActiveSpeakerRoster(const VideoRosterInfo* record) {
  // My own record and records without a tile are ignored. Otherwise the speaker is remembered even
  // when not shown, so a later return to speaker selection can show them.
  if (record == nullptr || cleaned_up_ || strip_.isMine(*record)) return;
  if (strip_.itemOf(record->rosterId) == nullptr) return;
  last_active_speaker_ = record->rosterId;
  if (selection_ != kSelectionSpeaker || mode_ == kLayoutGrid || active_.isActiveRecord(record)) return;
  showInActiveView(record);
  // Collapsed with two tiles, the single small tile must become the one that is no longer large.
  if (collapsed_ && strip_.itemCount() == 2) {
    pickSpecifiedItem();
    relayoutViewContent();
  }
}

void MainViewModel::setSpotlightRoster(const VideoRosterInfo* record) {
  if (cleaned_up_) return;
  // A null or unknown record ends the spotlight and shows the last speaker again, if that speaker
  // still has a record.
  if (record != nullptr && strip_.itemOf(record->rosterId) != nullptr) {
    selection_ = kSelectionSpotlight;
    showInActiveView(record);
  } else {
    selection_ = kSelectionSpeaker;
    // Copy: showing the speaker may change the strip's records.
    if (const VideoRosterInfo* speaker = strip_.recordOf(last_active_speaker_)) {
      const VideoRosterInfo copy = *speaker;
      setActiveSpeakerRoster(&copy);
    }
  }
  active_.setButtonMode(selection_, my_presenter_);
}

void MainViewModel::setRosterVideoBlocked(const VideoRosterInfo* record, bool blocked) {
  if (record == nullptr || cleaned_up_) return;
  VZ_LOG("roster [%s] is blocked [%d]", record->rosterId.c_str(), blocked ? 1 : 0);
  if (active_.isActiveRecord(record)) active_.showBlockedHint(blocked);
  if (ThumbTile* tile = strip_.shownItemOf(record->rosterId)) tile->container.hint_shown = blocked;
}

// Changing the record drops the large renderer, and showing the same record keeps it. A null
// record empties the view and clears the strip's highlight.
void MainViewModel::showInActiveView(const VideoRosterInfo* record) {
  // The record may point into a tile or into the active view itself: copy.
  std::optional<VideoRosterInfo> copy;
  if (record != nullptr) copy = *record;
  const VideoRosterInfo* shown = copy ? &*copy : nullptr;
  strip_.setHighlight(shown, highlightColour());
  if (!active_.isActiveRecord(shown)) destroyActiveVideoRender();
  active_.setActiveRecord(shown);
  if (active_shown_ && shown != nullptr && SendsVideo(*shown) && active_.container().renderer == nullptr) {
    createActiveVideoRender();
  }
}

void MainViewModel::pickActiveForTwo() {
  if (mode_ != kLayoutLargeAndStrip) return;
  // With two tiles, one of them mine, the other participant always goes large.
  if (strip_.itemCount() == 2 && strip_.myItem() != nullptr) {
    for (ThumbTile* tile : strip_.allItems()) {
      if (!strip_.isMine(tile->record)) {
        showInActiveView(&tile->record);
        return;
      }
    }
  } else if (active_.isActiveRecord(nullptr)) {
    showInActiveView(strip_.activeRecord());
  }
}

// Picks the strip tile singled out for the current mode. Large-only uses the active record's tile,
// grid leaves it alone, and expanded clears it.
void MainViewModel::pickSpecifiedItem() {
  if (mode_ == kLayoutLargeOnly) {
    const VideoRosterInfo* record = strip_.activeRecord();
    strip_.setSpecifiedItem(record != nullptr ? strip_.itemOf(record->rosterId) : nullptr);
    return;
  }
  if (mode_ == kLayoutGrid) return;
  if (!collapsed_) {
    if (strip_.specifiedItem() != nullptr) strip_.setSpecifiedItem(nullptr);
    return;
  }
  const int count = strip_.itemCount();
  auto first_not_large = [&]() -> ThumbTile* {
    for (ThumbTile* tile : strip_.allItems()) {
      if (!active_.isActiveRecord(&tile->record)) return tile;
    }
    return nullptr;
  };
  if (count <= 1) return;
  if (count == 2) {
    if (ThumbTile* tile = first_not_large()) strip_.setSpecifiedItem(tile);
    return;
  }
  // With three or more tiles the current choice stays unless it has gone large. Then my tile is
  // used, or else the first tile not shown large. Example: tiles A (mine), B, C with B large and B
  // specified gives A.
  ThumbTile* specified = strip_.specifiedItem();
  if (specified != nullptr && !active_.isActiveRecord(&specified->record)) return;
  ThumbTile* mine = strip_.myItem();
  strip_.setSpecifiedItem(mine != nullptr ? mine : first_not_large());
}

// ---- Layout.

void MainViewModel::setLayoutMode(int32_t mode, const int32_t* rows_columns) {
  // rows_columns (two ints, rows then columns) is read only while the mode is already grid, and
  // only positive values are taken. Setting the current non-grid mode again does nothing.
  if (cleaned_up_ || mode < kLayoutLargeAndStrip || mode > kLayoutGrid) return;
  if (mode_ == kLayoutGrid && rows_columns != nullptr) {
    if (rows_columns[0] > 0) grid_rows_ = rows_columns[0];
    if (rows_columns[1] > 0) grid_columns_ = rows_columns[1];
  } else if (mode_ != kLayoutGrid && mode == mode_) {
    return;
  }
  mode_ = mode;
  if (mode == kLayoutLargeOnly) selection_ = kSelectionSpeaker;
  // Every tile loses its renderer. The layout below issues a page, and onPagination makes
  // renderers again for that page's tiles.
  for (ThumbTile* tile : strip_.allItems()) destroyThumbItemVideoRender(tile);
  showOverlayControls();
  pickActiveForTwo();
  pickSpecifiedItem();
  relayoutViewContent();
}

// Returns {0,0} or a zero width when no cell fits, and relayoutViewContent then falls back to one
// row and one column.
vz::Size MainViewModel::cellSize(const vz::Rect& large, int tiles) const {
  const int W = large.Width();
  const int H = large.Height();
  const bool labels = !(mode_ == kLayoutLargeAndStrip && collapsed_);
  if (mode_ == kLayoutLargeOnly) return {0, 0};
  if (mode_ == kLayoutGrid) {
    if (grid_rows_ * grid_columns_ <= 0) return {0, 0};
    int width = W;
    // More tiles than cells makes room for the two page buttons.
    if (tiles > grid_rows_ * grid_columns_) width -= 2 * page_button_size_.width;
    const vz::Rect box{0, 0, width / grid_columns_, (H - grid_rows_ * kTileLabelHeight) / grid_rows_};
    const vz::Rect fitted = fitRectangle(box, kThumbTileSize);
    // Cells less than 90 high get zero width, which makes the layout fall back to 1x1.
    if (fitted.Height() < 90) return {0, kTileLabelHeight};
    return {fitted.Width(), fitted.Height() + kTileLabelHeight};
  }
  // The strip box is a third of the width by two ninths of the height, so 1280x720 gives 426x160.
  const vz::Rect box{0, 0, W * 3 / 9, H * 2 / 9};
  const vz::Rect fitted = fitRectangle(box, kThumbTileSize);
  vz::Size cell;
  // A fit higher than 90 takes the fixed cell; 30 to 90 takes the fit plus a 2-pixel border. Below
  // 30 the width stays 0, and the labels can add only height.
  if (fitted.Height() > 90) {
    cell = {162, 92};
  } else if (fitted.Height() >= 30) {
    cell = {fitted.Width() + 2, fitted.Height() + 2};
  }
  if (labels) cell.height += kTileLabelHeight;
  return cell;
}

// Called after every layout so each existing renderer follows its container's new place.
void MainViewModel::notifyRendererPositions() {
  if (render_ == nullptr) return;
  if (active_.container().renderer != nullptr) render_->OnRendererPositionChange(active_.container().renderer);
  for (ThumbTile* tile : strip_.allItems()) {
    if (tile->container.renderer != nullptr) render_->OnRendererPositionChange(tile->container.renderer);
  }
}

void MainViewModel::relayoutViewContent() {
  if (cleaned_up_) return;
  ++layouts_;
  const vz::Rect client{0, 0, client_.width, client_.height};
  MainViewLayout layout;
  // Large-and-strip fits the large view to kLargeVideoAspect inside the client, and the other
  // modes use the whole client.
  layout.large = mode_ == kLayoutLargeAndStrip ? fitRectangle(client, kLargeVideoAspect) : client;
  const vz::Rect& large = layout.large;
  const int tiles = strip_.itemCount();
  layout.cell = cellSize(large, tiles);
  layout.labels = !(mode_ == kLayoutLargeAndStrip && collapsed_);

  if (layout.cell.width < 1 || layout.cell.height < 1) {
    layout.rows = 1;
    layout.columns = 1;
  } else if (mode_ == kLayoutLargeAndStrip && !collapsed_) {
    layout.rows = 1;
    // At least one column: a container narrower than 240 + a cell would give
    // none, and the strip places tiles by column.
    layout.columns = std::max(1, std::min((large.Width() - 240) / layout.cell.width, tiles));
  } else if (mode_ == kLayoutGrid) {
    layout.rows = grid_rows_;
    layout.columns = grid_columns_;
  } else {
    layout.rows = 1;
    layout.columns = 1;
  }

  const vz::Size grid = strip_.gridSize(layout.cell.width, layout.cell.height, layout.rows, layout.columns);
  if (mode_ == kLayoutLargeOnly) {
    layout.strip = {};
  } else if (mode_ == kLayoutGrid) {
    layout.strip = large;
  } else if (!strip_shown_) {
    layout.strip = {};
  } else if (collapsed_) {
    // Collapsed: one cell in the bottom-right corner, 4 pixels from the right and 6 from the
    // bottom.
    layout.strip = {large.right - layout.cell.width - 4, large.bottom - layout.cell.height - 6, large.right - 4,
                    large.bottom - 6};
  } else {
    // Expanded: the strip is centred across the large view and sits 2 pixels above its bottom.
    const int left = large.left + (large.Width() - grid.width) / 2;
    layout.strip = {left, large.bottom - layout.cell.height - 2, left + grid.width, large.bottom - 2};
  }
  layout_ = layout;
  strip_.layoutItems(layout_.strip, layout_.cell.width, layout_.cell.height, layout_.rows, layout_.columns,
                     layout_.labels);

  // The collapse button sits 1 pixel inside the left-most shown tile, so it must be placed after
  // layoutItems.
  const vz::Point corner = strip_.leftMostShownCorner();
  layout_.collapse_button = vz::Rect::FromXYWH(layout_.strip.left + corner.x + 1, layout_.strip.top + corner.y + 1,
                                               collapse_size_.width, collapse_size_.height);
  layout_.fullscreen_button = vz::Rect::FromXYWH(large.right - fullscreen_size_.width - 6, large.top + 6,
                                                 fullscreen_size_.width, fullscreen_size_.height);
  notifyRendererPositions();
  if (toolbar_) {
    layout_.toolbar = vz::Rect::FromXYWH(large.left + 1, large.bottom - toolbar_->height - 1, toolbar_->width,
                                         toolbar_->height);
  }
}

// How far the shown tool bar rises into the large view, less 1: bottom 720 and tool bar top 680
// give 39.
int MainViewModel::largeLabelInset() const {
  if (!toolbar_ || !toolbar_shown_) return 0;
  // The label's bottom 2 pixels above the tool bar's top.
  return std::max(0, layout_.large.bottom - layout_.toolbar.top - 1);
}

// The large label stops 2 pixels left of the strip, but only when the strip overlaps the label's
// rows. Otherwise there is no limit.
int MainViewModel::largeLabelRightLimit() const {
  const vz::Rect& strip = layout_.strip;
  if (!strip_shown_ || mode_ != kLayoutLargeAndStrip || strip.IsEmpty()) return ActiveViewModel::kNoLimit;
  const vz::Rect& large = layout_.large;
  const vz::Rect label = ActiveViewModel::LabelRect(large.GetSize(), 0, largeLabelInset()).Offset(large.left, large.top);
  if (strip.bottom <= label.top || strip.top >= label.bottom) return ActiveViewModel::kNoLimit;
  return strip.left - large.left - 2;
}

// ---- Overlay controls.

void MainViewModel::showOverlayControls() {
  fullscreen_button_shown_ = true;
  active_.refreshOverlay();
  // Page buttons only where a strip can page: not large-only and not collapsed.
  const bool page_buttons = mode_ != kLayoutLargeOnly && !collapsed_;
  strip_.updatePageButtons(page_buttons);
  if (mode_ == kLayoutLargeOnly) {
    strip_.setSpecifiedItem(nullptr);
    strip_shown_ = false;
    collapse_button_shown_ = false;
    toolbar_shown_ = false;
    active_shown_ = true;
    return;
  }
  if (toolbar_) toolbar_shown_ = true;
  // Grid hides the large view and empties it, which also drops its renderer.
  if (mode_ == kLayoutGrid) {
    strip_.setSpecifiedItem(nullptr);
    strip_shown_ = true;
    if (active_shown_) {
      active_shown_ = false;
      showInActiveView(nullptr);
    }
    collapse_button_shown_ = false;
    return;
  }
  active_shown_ = true;
  if (active_.isActiveRecord(nullptr)) showInActiveView(strip_.activeRecord());
  // The strip and its collapse button show only with more than one tile.
  const bool several = strip_.itemCount() > 1;
  strip_shown_ = several;
  collapse_button_shown_ = several;
  collapse_image_ = collapsed_ ? vzres::IDB_VIDEO_EXPAND : vzres::IDB_VIDEO_COLLAPSE;
}

// A cursor over the tool bar or either button keeps the overlay and restarts the wait. Otherwise
// the tool bar, the full-screen button and the page buttons hide, and the strip stays.
void MainViewModel::hideOverlayWhenIdle(std::optional<vz::Point> cursor) {
  if (cursor) {
    const bool over = (toolbar_ && layout_.toolbar.Contains(*cursor)) || layout_.fullscreen_button.Contains(*cursor) ||
                      layout_.collapse_button.Contains(*cursor);
    if (over) {
      restartIdleTimer();
      return;
    }
  }
  toolbar_shown_ = false;
  fullscreen_button_shown_ = false;
  active_.refreshOverlay();
  strip_.updatePageButtons(false);
}

// True only on the tick that reaches the deadline. Resetting the deadline makes later ticks return
// false until restartIdleTimer sets a new one.
bool MainViewModel::onIdleTick(std::optional<vz::Point> cursor) {
  if (!idle_deadline_ || clock_.NowMs() < *idle_deadline_) return false;
  idle_deadline_.reset();
  hideOverlayWhenIdle(cursor);
  return true;
}

void MainViewModel::onMouseMove(vz::Point point) {
  // The first move only records the point, and a move to the same point is ignored. Only real
  // motion brings the controls back.
  if (!last_mouse_) {
    last_mouse_ = point;
    return;
  }
  if (*last_mouse_ == point) return;
  last_mouse_ = point;
  showOverlayControls();
  restartIdleTimer();
}

bool MainViewModel::onDoubleClick(std::optional<vz::Point> cursor) {
  // Full screen returns true and changes nothing. Otherwise a double click collapses an expanded
  // strip and hides the overlay at once.
  if (fullscreen_) return true;
  if (mode_ == kLayoutLargeAndStrip && !collapsed_) {
    onExpandCollapseButtonClicked();
    hideOverlayWhenIdle(cursor);
  }
  return false;
}

// Collapsing needs a specified tile for the single corner cell, and expanding clears it.
void MainViewModel::onExpandCollapseButtonClicked() {
  if (cleaned_up_ || mode_ != kLayoutLargeAndStrip) return;
  collapsed_ = !collapsed_;
  showOverlayControls();
  if (collapsed_) {
    pickSpecifiedItem();
  } else {
    strip_.setSpecifiedItem(nullptr);
  }
  relayoutViewContent();
}

// ---- Selection and the thumbnail menu.

void MainViewModel::onActiveSpeakerButtonTapped() {
  // A presenter leaving a spotlight clears it for everyone with an empty id, and a non-presenter
  // cannot leave one. The speaker's record is copied because showing it may change the strip's
  // records.
  if (client_api_ == nullptr || cleaned_up_) return;
  if (my_presenter_) {
    if (selection_ == kSelectionSpotlight) client_api_->SetSpotlight("");
    selection_ = kSelectionSpeaker;
  } else if (selection_ != kSelectionSpotlight) {
    selection_ = kSelectionSpeaker;
  }
  if (selection_ == kSelectionSpeaker) {
    if (const VideoRosterInfo* speaker = strip_.recordOf(last_active_speaker_)) {
      const VideoRosterInfo copy = *speaker;
      setActiveSpeakerRoster(&copy);
    }
  }
  active_.setButtonMode(selection_, my_presenter_);
}

// A presenter gets a menu, and the tile's id is kept for onCommand. Other users switch to local
// selection at once unless a spotlight holds the view.
std::vector<ThumbMenuItem> MainViewModel::onThumbItemSingleTapped(ThumbTile* tile) {
  if (tile == nullptr || cleaned_up_ || mode_ == kLayoutLargeOnly || mode_ == kLayoutGrid) return {};
  if (my_presenter_) {
    menu_roster_id_ = tile->record.rosterId;
    if (selection_ == kSelectionSpotlight) {
      if (active_.isActiveRecord(&tile->record)) return {{kCmdCancelSpotlight, vzres::IDS_VIDEO_CANCEL_SPOTLIGHT}};
      return {{kCmdSpotlightForAll, vzres::IDS_VIDEO_MENU_SPOTLIGHT}};
    }
    return {{kCmdSpotlightForAll, vzres::IDS_VIDEO_MENU_SPOTLIGHT}, {kCmdShowHere, vzres::IDS_VIDEO_MENU_SHOW_HERE}};
  }
  if (selection_ == kSelectionSpotlight) return {};
  selection_ = kSelectionLocal;
  active_.setButtonMode(kSelectionLocal, false);
  if (!collapsed_) {
    if (!active_.isActiveRecord(&tile->record)) showInActiveView(&tile->record);
  } else if (strip_.itemCount() == 2 && strip_.specifiedItem() != nullptr) {
    showInActiveView(&strip_.specifiedItem()->record);
    pickSpecifiedItem();
    relayoutViewContent();
  }
  return {};
}

void MainViewModel::onCommand(uint32_t command) {
  // The menu's participant is looked up again: it may have left while the
  // menu was open.
  const VideoRosterInfo* menu_record = menu_roster_id_.empty() ? nullptr : strip_.recordOf(menu_roster_id_);
  std::optional<VideoRosterInfo> record;
  if (menu_record != nullptr) record = *menu_record;
  switch (command) {
    case kCmdCancelSpotlight:
      if (client_api_ != nullptr) client_api_->SetSpotlight("");
      selection_ = kSelectionSpeaker;
      active_.setButtonMode(kSelectionSpeaker, my_presenter_);
      break;
    case kCmdSpotlightForAll:
      if (record) {
        if (client_api_ != nullptr) client_api_->SetSpotlight(record->rosterId);
        setSpotlightRoster(&*record);
      }
      break;
    case kCmdShowHere:
      if (record) {
        showInActiveView(&*record);
        selection_ = kSelectionLocal;
        active_.setButtonMode(kSelectionLocal, my_presenter_);
      }
      break;
    default:
      break;
  }
  // The menu's id is cleared after every command, known or not.
  menu_roster_id_.clear();
}

// The second colour is not used. Each tile's highlight is refreshed from the new value.
void MainViewModel::setHeaderColors(uint32_t background, uint32_t) {
  highlight_ = background;
  for (ThumbTile* tile : strip_.allItems()) tile->highlight = highlightColour();
}

// ---- Renderers.

bool MainViewModel::mirrorFlag(const VideoRosterInfo& record) {
  // Mirroring applies only to my own tile, and only when client_api_ reports a hardware camera.
  return client_api_ != nullptr && strip_.isMine(record) && client_api_->IsCurrentCameraHardware();
}

void MainViewModel::refreshMyVideoMirror() {
  ThumbTile* mine = strip_.myItem();
  if (mine == nullptr) return;
  const bool mirror = mirrorFlag(mine->record);
  mine->container.SetVideoViewFlag(mirror);
  if (active_.isActiveRecord(&mine->record)) active_.container().SetVideoViewFlag(mirror);
}

// Any old renderer is dropped first. A non-zero result leaves the container without a renderer,
// but the mirror flag and HandOverPicture are still applied.
void MainViewModel::createRenderHandle(VideoContainerState& container, bool mirror, const std::string& roster) {
  if (render_ == nullptr) return;
  if (container.renderer != nullptr) destroyRenderHandle(container, roster);
  IVideoRenderer* renderer = nullptr;
  if (render_->CreateVideoRenderer(&renderer, owner_of_(&container)) != 0) renderer = nullptr;
  container.renderer = renderer;
  container.SetVideoViewFlag(mirror);
  container.HandOverPicture(roster);
}

void MainViewModel::destroyRenderHandle(VideoContainerState& container, const std::string& roster) {
  if (render_ == nullptr || container.renderer == nullptr) return;
  // keep_pictures_ is true only inside cleanAllVideoRender, so only a full release keeps the
  // pictures.
  if (keep_pictures_) container.KeepPicture(roster);
  render_->DestroyVideoRenderer(container.renderer);
  container.renderer = nullptr;
}

void MainViewModel::createActiveVideoRender() {
  const VideoRosterInfo& record = active_.record();
  if (record.rosterId.empty() || !SendsVideo(record) || active_.container().renderer != nullptr) return;
  createRenderHandle(active_.container(), mirrorFlag(record), record.rosterId);
  // No renderer, no subscription: nothing would ever take it back.
  if (active_.container().renderer == nullptr) {
    VZ_LOG_ERROR("no renderer for [%s]", record.rosterId.c_str());
    return;
  }
  active_.container().StartWaiting(false);
  if (client_api_ != nullptr) {
    client_api_->RequestSourceVideo(record.rosterId, kSizeLarge, Handle(active_.container().renderer));
  }
}

void MainViewModel::destroyActiveVideoRender() {
  VideoContainerState& container = active_.container();
  if (container.renderer == nullptr) return;
  container.StopWaiting();
  // The unrequest runs before the renderer is destroyed, so the handle still names a live
  // renderer.
  if (client_api_ != nullptr) client_api_->UnRequestSourceVideo(active_.record().rosterId, Handle(container.renderer));
  destroyRenderHandle(container, active_.record().rosterId);
}

void MainViewModel::createThumbItemVideoRender(ThumbTile* tile) {
  if (tile == nullptr || tile->record.rosterId.empty() || !SendsVideo(tile->record) ||
      tile->container.renderer != nullptr) {
    return;
  }
  createRenderHandle(tile->container, mirrorFlag(tile->record), tile->record.rosterId);
  if (tile->container.renderer == nullptr) {
    VZ_LOG_ERROR("no renderer for [%s]", tile->record.rosterId.c_str());
    return;
  }
  tile->container.StartWaiting(true);
  if (client_api_ != nullptr) {
    // Grid tiles ask for the larger thumbnail size, and strip tiles for the smaller one.
    client_api_->RequestSourceVideo(tile->record.rosterId, mode_ == kLayoutGrid ? kSizeGrid : kSizeStrip,
                                    Handle(tile->container.renderer));
  }
}

void MainViewModel::destroyThumbItemVideoRender(ThumbTile* tile) {
  if (tile == nullptr || tile->container.renderer == nullptr) return;
  tile->container.StopWaiting();
  if (client_api_ != nullptr) client_api_->UnRequestSourceVideo(tile->record.rosterId, Handle(tile->container.renderer));
  destroyRenderHandle(tile->container, tile->record.rosterId);
}

void MainViewModel::onPagination(const std::vector<ThumbTile*>& page) {
  VZ_LOG("page items [%d]", static_cast<int>(page.size()));
  // Every layout issues the page again: the page buttons follow the page
  // while the overlay shows, and stay hidden with it.
  strip_.updatePageButtons(fullscreen_button_shown_ && mode_ != kLayoutLargeOnly && !collapsed_);
  if (render_ == nullptr || cleaned_up_) return;
  // Tiles off the page are released before the page's tiles get renderers. Tiles staying on the
  // page keep theirs, since createThumbItemVideoRender skips a tile that already has one.
  for (ThumbTile* tile : strip_.allItems()) {
    if (std::find(page.begin(), page.end(), tile) == page.end()) destroyThumbItemVideoRender(tile);
  }
  for (ThumbTile* tile : page) createThumbItemVideoRender(tile);
  strip_.showThumbItems(page);
}

void MainViewModel::cleanAllVideoRender() {
  VZ_LOG("release every renderer");
  keep_pictures_ = true;
  destroyActiveVideoRender();
  for (ThumbTile* tile : strip_.allItems()) destroyThumbItemVideoRender(tile);
  keep_pictures_ = false;
}

void MainViewModel::restoreAllVideoRender() {
  VZ_LOG("restore");
  if (cleaned_up_) return;
  // A copy, since updateActiveVideoRoster passes it back into the large view's own record. Only
  // the large view is restored here.
  const VideoRosterInfo record = active_.record();
  updateActiveVideoRoster(record);
  // A picture no renderer took is stale by the next restore.
  dropKeptPictures();
}

void MainViewModel::dropKeptPictures() {
  active_.container().kept_picture.reset();
  for (ThumbTile* tile : strip_.allItems()) tile->container.kept_picture.reset();
}

void MainViewModel::cleanUp() {
  // Runs once. With neither service there is nothing to release, so it only marks the model as
  // cleaned up.
  if (cleaned_up_ || (render_ == nullptr && client_api_ == nullptr)) {
    cleaned_up_ = true;
    return;
  }
  VZ_LOG("begin");
  idle_deadline_.reset();
  // Renderers go before both services are cleared, so the unrequests can still reach client_api_.
  // The kept pictures are then dropped as well.
  cleanAllVideoRender();
  dropKeptPictures();
  cleaned_up_ = true;
  render_ = nullptr;
  client_api_ = nullptr;
  VZ_LOG("end");
}

}  // namespace vzpanel
