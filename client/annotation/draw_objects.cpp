/*
 * Holds every participant's annotation elements and each participant's undo history. CDrawObjects
 * owns the elements in one list. Each addition passes hasRoomFor, which checks per-roster limits
 * on elements, points and ink plus an ink allowance that refills over time, with the local roster
 * exempt. It then goes through append, which tallies it and grows the damage rectangle, and then
 * pushUndo. CDrawRosterUndo keeps clones of changed elements as records tagged with an action and
 * a group number; position divides done records from undone ones, and undo and redo replay whole
 * groups through removeElementById and addElementCopy, so putting an element back passes the
 * limits again. At most one element is in progress (current_): it is tallied without its points
 * until endElement, and beginElement ends any earlier one first.
 */
#include "client/annotation/draw_objects.h"

#include <algorithm>

#include "client/annotation/annotation_tools.h"
#include "client/annotation/element_ink.h"
#include "client/annotation/stroke_simplify.h"
#include "common/trace_client.h"

namespace {

// Refused elements come from peers as fast as they send: their lines are
// budgeted (20 at once, then one every 15 s).
constexpr uint32_t kRefusalLogBurst = 20;
constexpr uint64_t kRefusalLogRefillMs = 15000;

}  // namespace

// Records are owned raw pointers to clones, deleted here newest first.
CDrawRosterUndo::~CDrawRosterUndo() {
  for (int32_t i = records.GetCount() - 1; i >= 0; --i) delete static_cast<CDrawElement*>(records.GetAt(i));
  records.RemoveAll();
}

// The order matters. The undone tail goes first, so a new step after an undo makes those steps
// unreachable for redo. Trimming comes last, once the new record's group is the newest.
void CDrawRosterUndo::pushUndoObject(const CDrawElement& element, int32_t action, int32_t group) {
  if (action != ADDED && action != REMOVED && action != UPDATE) {
    VZ_LOG_ERROR("Undo only support ADDED/REMOVED/UPDATE!");
    return;
  }
  dropRedoTail();
  appendRecord(element, action, group);
  dropOldestSteps();
}

// Records at and after position are undone steps. E.g. with 5 records and position 3, records 4
// and 3 are deleted and position stays 3.
void CDrawRosterUndo::dropRedoTail() {
  // Newest first.
  for (int32_t i = records.GetCount() - 1; i >= position; --i) {
    delete static_cast<CDrawElement*>(records.GetAt(i));
    records.RemoveAt(i);
  }
  position = records.GetCount();
}

void CDrawRosterUndo::appendRecord(const CDrawElement& element, int32_t action, int32_t group) {
  // The record is a clone that keeps the element's id, so undo can find the element by id and the
  // record outlives it.
  std::unique_ptr<CDrawElement> copy = element.clone();
  copy->undoAction = action;
  copy->undoGroup = group;
  // Ownership passes to records only when Append succeeds; otherwise the unique_ptr frees the
  // copy.
  if (!records.Append(copy.get())) {
    VZ_LOG_ERROR("roster [%s]: undo record not stored", rosterId.c_str());
    position = records.GetCount();
    return;
  }
  copy.release();
  // undoPointsBefore is a running sum, so the points between two records take one subtraction.
  // E.g. after records of 10 and 4 points, the second holds 10 and a third gets 14. The first
  // record of an empty history keeps 0.
  if (const int32_t last = records.GetCount() - 1; last > 0) {
    const CDrawElement& before = *record(last - 1);
    static_cast<CDrawElement*>(records.GetAt(last))->undoPointsBefore =
        before.undoPointsBefore + static_cast<int64_t>(before.points.size());
  }
  // Position at the end: after any push, nothing is left to redo.
  position = records.GetCount();
}

void CDrawRosterUndo::dropOldestSteps() {
  const int32_t n = records.GetCount();
  if (n == 0) return;
  // Whole steps go, oldest first, but never the newest: undoing a step
  // puts back all it took away or nothing.
  const int32_t newest = record(n - 1)->undoGroup;
  // last_end minus record(i)->undoPointsBefore is the point count held from record i to the end.
  const int64_t last_end = record(n - 1)->undoPointsBefore + static_cast<int64_t>(record(n - 1)->points.size());
  int32_t dropped = 0;
  // E.g. groups A, A, B, C with C newest: while a limit is exceeded, both A records go, then B is
  // checked; C stays even if it alone exceeds a limit.
  while (dropped < n && record(dropped)->undoGroup != newest &&
         (n - dropped > kMaxUndoRecords || last_end - record(dropped)->undoPointsBefore > kMaxUndoPoints)) {
    const int32_t group = record(dropped)->undoGroup;
    while (dropped < n && record(dropped)->undoGroup == group) {
      delete static_cast<CDrawElement*>(records.GetAt(dropped));
      ++dropped;
    }
  }
  if (dropped == 0) return;
  // A step or a few, as each new record of a full history drops: each
  // removal moves the rest down, as it always did.
  constexpr int32_t kFewRecords = 32;
  // Each RemoveAt(0) shifts the rest, which costs little for a few records.
  if (dropped <= kFewRecords) {
    for (int32_t i = 0; i < dropped; ++i) records.RemoveAt(0);
    position = records.GetCount();
    return;
  }
  // More (a clear's step may be tens of thousands of records): the rest
  // copied over once.
  std::vector<void*> kept;
  kept.reserve(static_cast<size_t>(n - dropped));
  for (int32_t i = dropped; i < n; ++i) kept.push_back(records.GetAt(i));
  records.RemoveAll();
  for (void* entry : kept) {
    if (records.Append(entry) == 0) {
      VZ_LOG_ERROR("roster [%s]: undo record not kept", rosterId.c_str());
      delete static_cast<CDrawElement*>(entry);
    }
  }
  position = records.GetCount();
}

int64_t CDrawRosterUndo::pointsHeld() const {
  const int32_t n = records.GetCount();
  if (n == 0) return 0;
  const CDrawElement& last = *record(n - 1);
  // Front records keep the undoPointsBefore they had when appended, so the first one's value is
  // subtracted. E.g. first at 100 and last at 250 with 30 points gives 180 held.
  return last.undoPointsBefore + static_cast<int64_t>(last.points.size()) - record(0)->undoPointsBefore;
}

void CDrawRosterUndo::pushUndoObjects(const std::vector<const CDrawElement*>& list, int32_t action) {
  if (action != ADDED && action != REMOVED && action != UPDATE) {
    VZ_LOG_ERROR("Undo only support ADDED/REMOVED/UPDATE!");
    return;
  }
  // One group number covers the whole list, so a single undo reverts all of it.
  const int32_t group = vzannotation::TakeDrawSerial();
  dropRedoTail();
  for (const CDrawElement* element : list) appendRecord(*element, action, group);
  dropOldestSteps();
}

void CDrawRosterUndo::undo(CDrawObjects& objects) {
  if (position < 1 || position > records.GetCount()) return;
  for (;;) {
    // An ADDED record is undone by removing the element with its id, a REMOVED one by adding a
    // copy back, and an UPDATE record changes nothing here. The walk continues while the previous
    // record shares the group.
    --position;
    const CDrawElement& rec = *record(position);
    if (rec.undoAction == ADDED) {
      objects.removeElementById(rec);
    } else if (rec.undoAction == REMOVED) {
      objects.addElementCopy(rec);
    }
    if (position < 1 || record(position - 1)->undoGroup != rec.undoGroup) break;
  }
}

void CDrawRosterUndo::redo(CDrawObjects& objects) {
  // This mirrors undo, walking forward through one group: ADDED adds a copy back and REMOVED
  // removes by id.
  if (position >= records.GetCount() || position < 0) return;
  for (;;) {
    const CDrawElement& rec = *record(position);
    if (rec.undoAction == ADDED) {
      objects.addElementCopy(rec);
    } else if (rec.undoAction == REMOVED) {
      objects.removeElementById(rec);
    }
    ++position;
    if (position >= records.GetCount() || record(position)->undoGroup != rec.undoGroup) break;
  }
}

// ---------------------------------------------------------------------------

CDrawObjects::CDrawObjects(const vz::Clock& clock)
    : refusalLog_(kRefusalLogBurst, kRefusalLogRefillMs), clock_(clock) {}

CDrawObjects::~CDrawObjects() {
  current_ = nullptr;
  for (int32_t i = elements_.GetCount() - 1; i >= 0; --i) delete element(i);
  elements_.RemoveAll();
  undoByRoster_.clear();
}

bool CDrawObjects::append(std::unique_ptr<CDrawElement> element) {
  // On failure the unique_ptr still owns and frees the element, and nothing is tallied.
  if (!elements_.Append(element.get())) {
    VZ_LOG_ERROR("element [%d] not stored", element->elementId);
    return false;
  }
  const CDrawElement* kept = element.release();
  tally(*kept, 1);
  damage_ = damage_.Union(kept->getBounds());
  return true;
}

std::unique_ptr<CDrawElement> CDrawObjects::takeAt(int32_t index) {
  std::unique_ptr<CDrawElement> gone(element(index));
  if (!gone) return nullptr;
  elements_.RemoveAt(index);
  // tally runs while current_ still points at an element in progress, so that element leaves as it
  // was counted: one element, without the points it grew.
  tally(*gone, -1);
  if (gone.get() == current_) current_ = nullptr;
  damage_ = damage_.Union(gone->getBounds());
  return gone;
}

void CDrawObjects::tally(const CDrawElement& element, int32_t sign) {
  // operator[] creates the entry on first use. It is erased when the element count returns to 0,
  // so a roster without elements has no entry.
  Tally& held = tallies_[element.rosterId];
  held.elements += sign;
  // The element in progress is kept empty when begun and grows by the
  // pointer's every move: its points and ink count once it ends.
  if (&element != current_) {
    held.points += sign * static_cast<int64_t>(element.points.size());
    // Each element's ink is capped at the roster limit both when added and when removed, so the
    // two cancel.
    held.ink += sign * std::min(vzannotation::InkOf(element), kMaxInkPerRoster);
  }
  if (held.elements == 0) tallies_.erase(element.rosterId);
}

bool CDrawObjects::hasRoomFor(const CDrawElement& added) {
  const std::string& rosterId = added.rosterId;
  // The local participant's own drawing is not limited.
  if (!localRoster_.empty() && rosterId == localRoster_) return true;
  Tally held;
  if (const auto it = tallies_.find(rosterId); it != tallies_.end()) held = it->second;
  // The element in progress is tallied without its growth, so that growth is added here.
  if (current_ != nullptr && current_->rosterId == rosterId) {
    // The element in progress as it has grown.
    held.points += static_cast<int64_t>(current_->points.size());
    held.ink += std::min(vzannotation::InkOf(*current_), kMaxInkPerRoster);
  }
  const int32_t n = held.elements;
  const int64_t points = held.points;
  const int64_t ink = held.ink;
  // An element just begun has no points yet: it needs room for one.
  const int64_t more_points = std::max<int64_t>(1, static_cast<int64_t>(added.points.size()));
  const int64_t more_ink = std::max<int64_t>(1, vzannotation::InkOf(added));
  const uint64_t now = clock_.NowMs();
  // Each roster has a token bucket: ink refills at kInkPerSecond per second up to
  // kMaxInkPerRoster. E.g. 500 ms after the last check it has earned kInkPerSecond / 2. Earned
  // time is capped at one full refill.
  InkAllowance& allowance = inkAllowance_[rosterId];
  if (now < allowance.atMs) allowance.atMs = now;  // a clock that went back earns nothing
  const uint64_t earned_ms = std::min<uint64_t>(now - allowance.atMs, 1000 * kMaxInkPerRoster / kInkPerSecond);
  allowance.ink = std::min(kMaxInkPerRoster, allowance.ink + static_cast<int64_t>(earned_ms) * kInkPerSecond / 1000);
  allowance.atMs = now;
  const char* limit = nullptr;
  // The checks run in this order, and the first that fails names the limit in the log. Each
  // compares against the room left (limit minus held), so held plus added is never formed.
  if (n >= kMaxElementsPerRoster) {
    limit = "elements";
  } else if (more_points > kMaxPointsPerRoster - points) {
    limit = "points";
  } else if (more_ink > kMaxInkPerRoster - ink) {
    limit = "ink";
  } else if (more_ink > allowance.ink) {
    limit = "ink added lately";
  }
  if (limit == nullptr) {
    // Only an accepted element spends the allowance.
    allowance.ink -= more_ink;
    return true;
  }
  // One budget serves the refusals of all rosters.
  if (refusalLog_.Take(now)) {
    VZ_LOG_ERROR("roster [%s] has %d elements of %lld points and %lld ink, may add %lld ink now; one of %lld "
                 "points and %lld ink is past its %s: element refused%s",
                 rosterId.c_str(), n, static_cast<long long>(points), static_cast<long long>(ink),
                 static_cast<long long>(allowance.ink), static_cast<long long>(more_points),
                 static_cast<long long>(more_ink), limit, refusalLog_.LeftOutNote().c_str());
  }
  return false;
}

vz::Rect CDrawObjects::createElement(int32_t code, const std::vector<vz::Point>& points, uint32_t color,
                                     int32_t weight, const std::string& rosterId) {
  std::unique_ptr<CDrawElement> made;
  // Strokes are simplified before the room check, so the limits count the points kept. An empty
  // stroke, a shape of fewer than 2 points or an unknown code makes nothing and returns the
  // all-zero rectangle.
  switch (code) {
    case kElementStroke:
    case kElementFilledStroke:
      if (points.empty()) return {};
      made = std::make_unique<CDrawPoints>(vzannotation::SimplifyStroke(points), color, weight,
                                           code == kElementFilledStroke, rosterId);
      break;
    case kToolRectangle:
    case kToolFilledRectangle:
      if (points.size() < 2) return {};
      made = std::make_unique<CDrawRectangle>(points, color, weight, code == kToolFilledRectangle, rosterId);
      break;
    case kToolEllipse:
    case kToolFilledEllipse:
      if (points.size() < 2) return {};
      made = std::make_unique<CDrawEllipse>(points, color, weight, code == kToolFilledEllipse, rosterId);
      break;
    default:
      return {};
  }
  if (!hasRoomFor(*made)) return {};
  // The bounds are taken before made is moved; kept stays valid because the list now owns the
  // element.
  const vz::Rect bounds = made->getBounds();
  const CDrawElement* kept = made.get();
  if (!append(std::move(made))) return {};
  // ADDED goes into the element's own roster history under a new group.
  pushUndo(*kept, ADDED);
  return bounds;
}

vz::Rect CDrawObjects::beginElement(int32_t x, int32_t y, uint32_t color, int32_t weight, int32_t tool,
                                    const std::string& rosterId) {
  // This keeps at most one element in progress: an earlier one is finished, re-tallied and
  // recorded first.
  endElement();
  const std::vector<vz::Point> none;
  std::unique_ptr<CDrawElement> made;
  switch (tool) {
    case kToolPen:
    case kToolHighlighter:
      made = std::make_unique<CDrawPoints>(none, color, weight, false, rosterId);
      break;
    case kToolLine:
      made = std::make_unique<CDrawLine>(none, color, weight, false, rosterId);
      break;
    case kToolArrow:
      // Arrows ignore the weight: they are width 1 and filled.
      made = std::make_unique<CDrawArrow>(none, color, 1, true, rosterId);
      break;
    case kToolRectangle:
    case kToolTranslucentRectangle:
    case kToolFilledRectangle:
      // The translucent and filled tools both make filled shapes; only the plain tool makes an
      // outline.
      made = std::make_unique<CDrawRectangle>(none, color, weight, tool != kToolRectangle, rosterId);
      break;
    case kToolEllipse:
    case kToolTranslucentEllipse:
    case kToolFilledEllipse:
      made = std::make_unique<CDrawEllipse>(none, color, weight, tool != kToolEllipse, rosterId);
      break;
    default:
      return {};
  }
  if (!hasRoomFor(*made)) return {};
  CDrawElement* started = made.get();
  if (!append(std::move(made))) return {};
  // current_ is set after append, so append tallied the element with no points; its first point
  // and all later ones go uncounted until endElement.
  current_ = started;
  return current_->addPoint({x, y});
}

vz::Rect CDrawObjects::addPointToCurrent(vz::Point point) {
  if (current_ == nullptr) return {};
  return current_->addPoint(point);
}

void CDrawObjects::endElement() {
  if (current_ == nullptr) return;
  // Every path that deletes an element forgets it as current, so a current
  // element is always still in the list.
  CDrawElement* ended = current_;
  if (elements_.Find(ended) >= 0) {
    tally(*ended, -1);  // out as begun ...
    current_ = nullptr;
    tally(*ended, 1);  // ... and in with its points and ink
    // Only a finished element enters the history, so undo removes it whole.
    pushUndo(*ended, ADDED);
  }
  current_ = nullptr;
}

vz::Rect CDrawObjects::eraseRosterElementAt(int32_t x, int32_t y, const std::string& rosterId) {
  for (int32_t i = 0; i < count(); ++i) {
    CDrawElement* e = element(i);
    // Only the roster's own elements are considered. The cheap box test mayHit runs before the
    // segment walk, and the first hit in list order is erased, one per call.
    if (e->rosterId != rosterId || !e->mayHit({x, y}) || !e->hitTest({x, y})) continue;
    const vz::Rect bounds = e->getBounds();
    // It is recorded before destroyAt, because the record is cloned from the live element.
    pushUndo(*e, REMOVED);
    destroyAt(i);
    return bounds;
  }
  return {};
}

vz::Rect CDrawObjects::eraseElementAt(int32_t x, int32_t y, const std::string& rosterId) {
  for (int32_t i = 0; i < count(); ++i) {
    CDrawElement* e = element(i);
    if (!e->mayHit({x, y}) || !e->hitTest({x, y})) continue;
    const vz::Rect bounds = e->getBounds();
    // takeAt hands over ownership; the element is freed when `erased` leaves scope, after pushUndo
    // has cloned it.
    std::unique_ptr<CDrawElement> erased = takeAt(i);
    // The eraser owns what it erased: only it can undo the erasure.
    erased->rosterId = rosterId;
    // Undo in the eraser's history puts back a copy that carries the eraser's roster id.
    pushUndo(*erased, REMOVED);
    return bounds;
  }
  return {};
}

void CDrawObjects::removeRosterElements(const std::string& rosterId) {
  std::vector<std::unique_ptr<CDrawElement>> taken;
  // Walking from the end means a removal does not shift the elements still to visit.
  for (int32_t i = count() - 1; i >= 0; --i) {
    if (element(i)->rosterId == rosterId) taken.push_back(takeAt(i));
  }
  if (taken.empty()) return;
  std::vector<const CDrawElement*> list;
  for (const auto& e : taken) list.push_back(e.get());
  // The removal is one REMOVED group in that roster's history.
  pushUndoList(list, REMOVED);
}

void CDrawObjects::removeAllElements(const std::string& rosterId) {
  std::vector<std::unique_ptr<CDrawElement>> taken;
  for (int32_t i = count() - 1; i >= 0; --i) {
    CDrawElement* e = element(i);
    // Every element is recast as the clearer's, so the whole clear is one step in that history and
    // undo puts each element back under this roster id.
    e->rosterId = rosterId;
    taken.emplace_back(e);
  }
  // One RemoveAll replaces per-element removals. The tallies are cleared outright because no
  // element is left, and current_ is dropped since it may be among them.
  elements_.RemoveAll();
  tallies_.clear();
  current_ = nullptr;
  if (taken.empty()) return;
  std::vector<const CDrawElement*> list;
  for (const auto& e : taken) {
    list.push_back(e.get());
    damage_ = damage_.Union(e->getBounds());
  }
  pushUndoList(list, REMOVED);
}

void CDrawObjects::undo(const std::string& rosterId) { getRosterUndo(rosterId).undo(*this); }
void CDrawObjects::redo(const std::string& rosterId) { getRosterUndo(rosterId).redo(*this); }

CDrawRosterUndo& CDrawObjects::getRosterUndo(const std::string& rosterId) {
  // A history is created on first use and is kept until the objects are destroyed.
  std::unique_ptr<CDrawRosterUndo>& slot = undoByRoster_[rosterId];
  if (!slot) slot = std::make_unique<CDrawRosterUndo>(rosterId);
  return *slot;
}

const CDrawRosterUndo* CDrawObjects::findRosterUndoForTesting(const std::string& rosterId) const {
  auto it = undoByRoster_.find(rosterId);
  return it == undoByRoster_.end() ? nullptr : it->second.get();
}

void CDrawObjects::pushUndo(const CDrawElement& element, int32_t action) {
  // Each single change gets its own group number.
  getRosterUndo(element.rosterId).pushUndoObject(element, action, vzannotation::TakeDrawSerial());
}

void CDrawObjects::pushUndoList(const std::vector<const CDrawElement*>& list, int32_t action) {
  if (list.empty()) return;
  // The history is chosen by the first element; both callers pass elements that all carry one
  // roster id.
  getRosterUndo(list.front()->rosterId).pushUndoObjects(list, action);
}

vz::Rect CDrawObjects::addElementCopy(const CDrawElement& record) {
  // What a participant took away and put back may not pass its limits.
  if (!hasRoomFor(record)) return {};
  // The clone keeps the record's elementId, so a later undo or redo finds it by id.
  std::unique_ptr<CDrawElement> copy = record.clone();
  const vz::Rect bounds = copy->getBounds();
  if (!append(std::move(copy))) return {};
  return bounds;
}

vz::Rect CDrawObjects::removeElementById(const CDrawElement& record) {
  // The first element with the id is removed; if none matches, the list is unchanged and the
  // all-zero rectangle is returned.
  for (int32_t i = 0; i < count(); ++i) {
    if (at(i)->elementId != record.elementId) continue;
    const vz::Rect bounds = at(i)->getBounds();
    destroyAt(i);
    return bounds;
  }
  return {};
}
