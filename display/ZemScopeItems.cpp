/*
 * Holds the persistent settings of a scope chart's display items: highlighting and trail options,
 * cursors with their positions, channel links hung on each cursor, cursor links joining two
 * cursors with a measurement line and a selection, marker groups and channel markers. Each setter
 * stores the new value and repaints, through the display or the owning item's ItemChanged, only
 * when the value really changed. References between items (channel link to channel, cursor link to
 * cursor, channel marker to marker group) are kept either as a bound pointer or as a pending
 * index, which binds on first use through the target collection and waits while the display is
 * being read from a form. Targets keep back-lists of the items bound to them (RegisterLink,
 * m_links, m_markers) so they can notify those items when they go. Before a referenced item is
 * destroyed, ZemBindItemReferences binds every pending index, so that no index slides onto the
 * item that then takes the freed place.
 */
#include "display/ZemScopeItems.h"

#include "display/ZemDataChart.h"
#include "display/ZemDataDisplay.h"
#include "display/ZemScopeAxes.h"
#include "display/ZemScopeChannel.h"
#include "pins/VokFiler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// A null display is a no-op, so settings objects not yet placed on a display can still be edited.
void Redraw(TZemDataDisplay* display) {
    if (display != nullptr) {
        display->RedrawDisplay();
    }
}

/// Stores `value` in `field` and answers whether it changed.
template <class V> bool Store(V& field, const V& value) {
    // The answer lets every setter skip repainting on repeated assignments: storing 5 over 5
    // returns false and leaves the field alone, storing 6 over 5 writes it and returns true.
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// Only a TZemDataChart carries highlighting settings; any other display, or a null one, gives null
// here.
TZemDisplayHighlighting* HighlightingOf(TZemDataDisplay* display) {
    auto* chart = dynamic_cast<TZemDataChart*>(display);
    return chart != nullptr ? chart->GetHighlighting() : nullptr;
}

/// Whether items of one kind light their legend button when hovered in the plot (true when the
/// display has no highlighting settings).
bool LightsLegendButton(TZemDataDisplay* display,
                        TZemDisplayItemHighlighting* (TZemDisplayHighlighting::*kind)() const) {
    // `kind` picks which item group's settings to read, e.g. &TZemDisplayHighlighting::GetCursors
    // reads the cursors' HiglightLegendButton flag.
    TZemDisplayHighlighting* highlighting = HighlightingOf(display);
    return highlighting == nullptr || (highlighting->*kind)()->GetHiglightLegendButton();
}

// Copies exactly three things from one label to another: the text, the font (through Assign) and
// the visibility.
void AssignLabel(TZemDisplayLabel& target, const TZemDisplayLabel& source) {
    target.SetText(source.GetText());
    target.GetFont()->Assign(*source.GetFont());
    target.SetVisible(source.GetVisible());
}

/// Checks an item index read from a form or set by code: −1 or more.
void CheckIndex(const std::string& what, int index) {
    // −1 means "no target"; −2 and below throw before the caller changes any state. Large indexes
    // pass here and simply stay pending until the target collection has that many items.
    if (index < -1) {
        throw std::invalid_argument(what + " " + std::to_string(index) +
                                    " is not an index: expected -1 (none) or a position from 0");
    }
}

/// Reads an integer pseudo-property value as an index within int.
int ReadIndex(TVokReader& reader, const std::string& what) {
    // Reads as 64 bits so out-of-range values are caught before narrowing: 3000000000 is rejected
    // instead of wrapping into a negative int.
    const int64_t value = reader.ReadInteger();
    if (value < -1 || value > std::numeric_limits<int32_t>::max()) {
        // The reader adds the value's position to the message.
        throw std::invalid_argument(what + " " + std::to_string(value) +
                                    " is not an index: expected -1 (none) or a position from 0");
    }
    return static_cast<int>(value);
}

/// True while the display is being read from a form: references by index then wait for their
/// first use, since the collections they point into may still be replaced by the reading.
bool IsReading(const TZemDataDisplay* display) {
    // A null display counts as not reading, so items without a display try to bind their indexes
    // at once.
    return display != nullptr && display->IsLoading();
}

/// True when an item leaving `collection` must not bind the references still waiting: the
/// collection is freeing all its items for good (its owner is going), or the display is being
/// read from a form (the reading replaces whole collections).
bool KeepsWaitingIndexes(TVokExtCollection* collection) {
    // Anything that is not a TZemDisplayCollection also counts as keeping the waiting indexes, so
    // only a leaving item of a live display collection, outside form reading, triggers early
    // binding.
    auto* items = dynamic_cast<TZemDisplayCollection*>(collection);
    return items == nullptr || items->IsDestroying() || IsReading(items->GetDisplay());
}

// The suffix is the collection's count when this runs, e.g. a count of 2 gives "Cursor2"; an item
// without a collection gets "0".
template <class Item> std::string NameWithCount(const char* prefix, Item* item) {
    const int count = item->GetCollection() != nullptr ? item->GetCollection()->GetCount() : 0;
    return prefix + std::to_string(count);
}

} // namespace

// SetShape in marker groups and channel links rejects any value above msVLine, the last name in
// this list.
const std::vector<std::string>& ZemMarkerShapeNames() {
    static const std::vector<std::string> names{
        "msPoint",         "msCircle", "msSquare",     "msDiamond",      "msPlus",
        "msCross",         "msStar",   "msTriangleUp", "msTriangleDown", "msTriangleLeft",
        "msTriangleRight", "msHLine",  "msVLine"};
    return names;
}

// ---- Highlighting ------------------------------------------------------------------------------

const TVokClassInfo& TZemDisplayItemHighlighting::ClassInfo() {
    using T = TZemDisplayItemHighlighting;
    // A root table with no parent; TZemChannelItemHighlighting builds its own table on top of this
    // one.
    static const TVokClassInfo info(
        "TZemDisplayItemHighlighting", nullptr, nullptr,
        {
            TVokProp::Bool("HiglightLegendButton", &T::GetHiglightLegendButton,
                           &T::SetHiglightLegendButton, true),
            TVokProp::Bool("HiglightFromLegend", &T::GetHiglightFromLegend,
                           &T::SetHiglightFromLegend, true),
            TVokProp::Bool("HiglightFromMouse", &T::GetHiglightFromMouse, &T::SetHiglightFromMouse,
                           true),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0x00FF00),
        });
    return info;
}

// Reached only from the setters below, and only after Store has seen a real change.
void TZemDisplayItemHighlighting::Changed() {
    Redraw(m_display);
}

void TZemDisplayItemHighlighting::SetHiglightLegendButton(bool value) {
    if (Store(m_legendButton, value)) {
        Changed();
    }
}

void TZemDisplayItemHighlighting::SetHiglightFromLegend(bool value) {
    if (Store(m_fromLegend, value)) {
        Changed();
    }
}

void TZemDisplayItemHighlighting::SetHiglightFromMouse(bool value) {
    if (Store(m_fromMouse, value)) {
        Changed();
    }
}

void TZemDisplayItemHighlighting::SetColor(TVokColor value) {
    if (Store(m_color, value)) {
        Changed();
    }
}

// Only HiglightFromMouse is listed again, with default false; every other property comes from the
// parent table given as the second argument.
const TVokClassInfo& TZemChannelItemHighlighting::ClassInfo() {
    using T = TZemChannelItemHighlighting;
    // Re-declared for its different default.
    static const TVokClassInfo info(
        "TZemChannelItemHighlighting", &TZemDisplayItemHighlighting::ClassInfo(), nullptr,
        {
            TVokProp::Bool("HiglightFromMouse", &T::GetHiglightFromMouse, &T::SetHiglightFromMouse,
                           false),
        });
    return info;
}

// The point label calls Changed on its own edits, so changing its font or text repaints the
// display just as the hit point's flags do.
TZemChannelMouseHitPoint::TZemChannelMouseHitPoint(TZemDataDisplay* display)
    : m_display(display),
      m_pointLabel(std::make_unique<TZemMeasurementLabel>([this] { Changed(); }, -11, false)) {
}

// The unique_ptr frees the point label.
TZemChannelMouseHitPoint::~TZemChannelMouseHitPoint() = default;

const TVokClassInfo& TZemChannelMouseHitPoint::ClassInfo() {
    using T = TZemChannelMouseHitPoint;
    static const TVokClassInfo info(
        "TZemChannelMouseHitPoint", nullptr, nullptr,
        {
            TVokProp::Bool("Enabled", &T::GetEnabled, &T::SetEnabled, true),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0x0000FF),
            TVokProp::Bool("UseChannelColor", &T::GetUseChannelColor, &T::SetUseChannelColor, true),
            TVokProp::Object("PointLabel", &T::GetPointLabel),
        });
    return info;
}

void TZemChannelMouseHitPoint::Changed() {
    Redraw(m_display);
}

void TZemChannelMouseHitPoint::SetEnabled(bool value) {
    if (Store(m_enabled, value)) {
        Changed();
    }
}

void TZemChannelMouseHitPoint::SetColor(TVokColor value) {
    if (Store(m_color, value)) {
        Changed();
    }
}

void TZemChannelMouseHitPoint::SetUseChannelColor(bool value) {
    if (Store(m_useChannelColor, value)) {
        Changed();
    }
}

// All five sub-objects keep the same display pointer and each repaints it on its own changes; only
// the channel settings use the channel-specific subclass, which carries its own HiglightFromMouse
// default.
TZemDisplayHighlighting::TZemDisplayHighlighting(TZemDataDisplay* display)
    : m_channels(std::make_unique<TZemChannelItemHighlighting>(display)),
      m_markers(std::make_unique<TZemDisplayItemHighlighting>(display)),
      m_cursors(std::make_unique<TZemDisplayItemHighlighting>(display)),
      m_cursorLinks(std::make_unique<TZemDisplayItemHighlighting>(display)),
      m_mouseHitPoint(std::make_unique<TZemChannelMouseHitPoint>(display)) {
}

TZemDisplayHighlighting::~TZemDisplayHighlighting() = default;

const TVokClassInfo& TZemDisplayHighlighting::ClassInfo() {
    using T = TZemDisplayHighlighting;
    // Object properties have getters only: the sub-objects are owned here and edited in place,
    // never replaced.
    static const TVokClassInfo info("TZemDisplayHighlighting", nullptr, nullptr,
                                    {
                                        TVokProp::Object("Channels", &T::GetChannels),
                                        TVokProp::Object("Markers", &T::GetMarkers),
                                        TVokProp::Object("Cursors", &T::GetCursors),
                                        TVokProp::Object("CursorLinks", &T::GetCursorLinks),
                                        TVokProp::Object("MouseHitPoint", &T::GetMouseHitPoint),
                                    });
    return info;
}

// The font's change callback goes to Changed, so font edits repaint like color edits.
TZemDisplayTrails::TZemDisplayTrails(TZemDataDisplay* display)
    : m_display(display), m_font(ZemMakeDisplayFont(-11, false, [this] { Changed(); })) {
}

TZemDisplayTrails::~TZemDisplayTrails() = default;

const TVokClassInfo& TZemDisplayTrails::ClassInfo() {
    using T = TZemDisplayTrails;
    static const TVokClassInfo info(
        "TZemDisplayTrails", nullptr, nullptr,
        {
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0xFFFFFF),
            TVokProp::Object("Font", &T::GetFont),
        });
    return info;
}

void TZemDisplayTrails::Changed() {
    Redraw(m_display);
}

void TZemDisplayTrails::SetColor(TVokColor value) {
    if (Store(m_color, value)) {
        Changed();
    }
}

// ---- Channel links ------------------------------------------------------------------------------

TZemDisplayChannelLink::TZemDisplayChannelLink(TVokExtCollection* collection)
    : TZemDisplayCollectionItem(collection),
      m_channelLabel(std::make_unique<TZemOptionalLabel>([this] { ItemChanged(); }, -11, false)),
      m_pen(std::make_unique<TVokPen>()), m_brush(std::make_unique<TVokBrush>()) {
    // Pen and brush edits reach ItemChanged through these callbacks; the channel label gets the
    // same through its constructor lambda.
    m_pen->SetOnChange([this] { ItemChanged(); });
    m_brush->SetOnChange([this] { ItemChanged(); });
}

TZemDisplayChannelLink::~TZemDisplayChannelLink() {
    // When all cursors go with their chart, the channels may have gone before them without
    // telling their links (their collection no longer reaches the chart then).
    if (m_channel != nullptr && !CursorsGoing()) {
        // Removes this link from the channel's list of links, so that list holds no pointer to a
        // freed link.
        m_channel->UnregisterLink(this);
    }
}

// True only while the cursor that owns this link is in a collection that is freeing all its items;
// a link without a cursor or without a cursor collection gives false.
bool TZemDisplayChannelLink::CursorsGoing() const {
    const TZemDisplayCursor* cursor = GetCursor();
    const TVokExtCollection* cursors = cursor != nullptr ? cursor->GetCollection() : nullptr;
    return cursors != nullptr && cursors->IsDestroying();
}

const TVokClassInfo& TZemDisplayChannelLink::ClassInfo() {
    using T = TZemDisplayChannelLink;
    // Shape takes its names from ZemMarkerShapeNames, so SetShape's msVLine bound and this list
    // end on the same shape.
    static const TVokClassInfo info(
        "TZemDisplayChannelLink", &TZemDisplayCollectionItem::ClassInfo(), nullptr,
        {
            TVokProp::Object("ChannelLabel", &T::GetChannelLabel),
            TVokProp::Bool("UseChannelColor", &T::GetUseChannelColor, &T::SetUseChannelColor, true),
            TVokProp::Object("Pen", &T::GetPen),
            TVokProp::Integer("Size", &T::GetSize, &T::SetSize, 3),
            TVokProp::Enum("Shape", ZemMarkerShapeNames(), &T::GetShape, &T::SetShape, msCircle),
            TVokProp::Object("Brush", &T::GetBrush),
        });
    return info;
}

// The index is written only when the link has a bound channel or a pending index; a link with
// neither writes nothing. Reading either name goes through ReadIndex and SetChannelIndex, so range
// checks and deferred binding apply to both.
void TZemDisplayChannelLink::DefineProperties(TVokFiler& filer) {
    // Builds one reader per property name so that a bad value is reported under the name it was
    // read from.
    auto read = [this](const char* name) {
        return [this, name](TVokReader& reader) { SetChannelIndex(ReadIndex(reader, name)); };
    };
    filer.DefineProperty(
        "ChannelIndex", read("ChannelIndex"),
        [this](TVokWriter& writer) { writer.WriteInteger(GetChannelIndex()); },
        m_channel != nullptr || m_pendingIndex >= 0);
    // Older descriptions store the index under the name of the property itself.
    filer.DefineProperty(
        "Channel", read("Channel"), [](TVokWriter&) {}, false);
}

// A bound source channel is shared by pointer; otherwise the source's pending index is copied,
// which may be −1 and then clears this link. other->GetChannel() can itself bind the source's
// pending index first.
void TZemDisplayChannelLink::Assign(const TVokPersistent* source) {
    TZemDisplayCollectionItem::Assign(source);
    if (const auto* other = dynamic_cast<const TZemDisplayChannelLink*>(source)) {
        AssignLabel(*m_channelLabel, *other->m_channelLabel);
        m_pen->Assign(*other->m_pen);
        m_brush->Assign(*other->m_brush);
        if (TZemDisplayChannel* channel = other->GetChannel()) {
            SetChannel(channel);
        } else {
            SetChannelIndex(other->GetChannelIndex());
        }
    }
}

// Links held in any other kind of collection have no cursor.
TZemDisplayCursor* TZemDisplayChannelLink::GetCursor() const {
    auto* links = dynamic_cast<TZemDisplayChannelLinks*>(GetCollection());
    return links != nullptr ? links->GetCursor() : nullptr;
}

TZemDataChart* TZemDisplayChannelLink::GetChart() const {
    return dynamic_cast<TZemDataChart*>(GetDisplay());
}

// Const so the lazy getter can bind; the old channel is unregistered before the new one registers,
// so a link is never listed under two channels. Clearing the pending index leaves the pointer as
// the only reference.
void TZemDisplayChannelLink::Attach(TZemDisplayChannel* channel) const {
    if (m_channel != nullptr) {
        m_channel->UnregisterLink(const_cast<TZemDisplayChannelLink*>(this));
    }
    m_channel = channel;
    m_pendingIndex = -1;
    if (m_channel != nullptr) {
        m_channel->RegisterLink(const_cast<TZemDisplayChannelLink*>(this));
    }
}

TZemDisplayChannel* TZemDisplayChannelLink::GetChannel() const {
    // Example: a pending index of 2 binds to the third channel when the chart has three or more;
    // with two channels it stays pending and null is returned.
    if (m_channel == nullptr && m_pendingIndex >= 0) {
        // Through the collection: this also runs while a channel is being destroyed, when only
        // its display-item part is left.
        TZemDataChart* chart = GetChart();
        TZemDisplayCollection* channels =
            chart != nullptr ? chart->GetChannelCollection() : nullptr;
        if (channels != nullptr && m_pendingIndex < channels->GetCount()) {
            // If the item at that place is not a TZemDisplayChannel, the cast gives null and
            // Attach(nullptr) drops the pending index.
            Attach(dynamic_cast<TZemDisplayChannel*>(channels->GetDisplayItem(m_pendingIndex)));
        }
    }
    return m_channel;
}

void TZemDisplayChannelLink::SetChannel(TZemDisplayChannel* channel) {
    // Re-attaches also while an index is pending, so SetChannel(nullptr) on a link pending at
    // index 2 drops that index and repaints.
    if (channel != m_channel || m_pendingIndex >= 0) {
        Attach(channel);
        ItemChanged();
    }
}

// Binds first when it can, so the answer follows the channel's current place after reordering;
// unbound links return the pending index or −1.
int TZemDisplayChannelLink::GetChannelIndex() const {
    if (TZemDisplayChannel* channel = GetChannel()) {
        return channel->GetIndex();
    }
    return m_pendingIndex;
}

// The check throws before any state changes; the old channel is released before the index is
// stored, and binding is attempted now unless a form is being read. ItemChanged runs even when the
// index is unchanged.
void TZemDisplayChannelLink::SetChannelIndex(int index) {
    CheckIndex("ChannelIndex", index);
    Attach(nullptr);
    m_pendingIndex = index;
    if (!IsReading(GetDisplay())) {
        GetChannel();
    }
    ItemChanged();
}

void TZemDisplayChannelLink::SetUseChannelColor(bool value) {
    if (Store(m_useChannelColor, value)) {
        ItemChanged();
    }
}

// No range check: any unsigned size is stored as given.
void TZemDisplayChannelLink::SetSize(uint32_t value) {
    if (Store(m_size, value)) {
        ItemChanged();
    }
}

// Values past msVLine throw with the item's name in the message and are never stored.
void TZemDisplayChannelLink::SetShape(TZemDisplayMarkerShape value) {
    if (value > msVLine) {
        throw std::invalid_argument("TZemDisplayChannelLink " + GetName() + ": Shape " +
                                    std::to_string(static_cast<int>(value)) +
                                    " is not a marker shape");
    }
    if (Store(m_shape, value)) {
        ItemChanged();
    }
}

// The display goes to the base collection for its items; the cursor is what the links reach
// through GetCursor.
TZemDisplayChannelLinks::TZemDisplayChannelLinks(TZemDataDisplay* display,
                                                 TZemDisplayCursor* cursor)
    : TZemDisplayCollection(display, TVokCollectionItemClass::Of<TZemDisplayChannelLink>()),
      m_cursor(cursor) {
}

// Freeing the items here, rather than in the base destructor, keeps this object a
// TZemDisplayChannelLinks while they go, so the links' dynamic_cast in GetCursor still finds
// m_cursor.
TZemDisplayChannelLinks::~TZemDisplayChannelLinks() {
    // Links reach their cursor through this collection while they are freed.
    DestroyItems();
}

const TVokClassInfo& TZemDisplayChannelLinks::ClassInfo() {
    static const TVokClassInfo info("TZemDisplayChannelLinks", &TZemDisplayCollection::ClassInfo(),
                                    nullptr, {});
    return info;
}

// Does nothing for a null chart, a null channel or a chart without cursors. Otherwise pending
// indexes are bound first (unless the channel's collection keeps them waiting), then each cursor's
// links bound to this channel are deleted.
void ZemChannelDestroyed(TZemDataChart* chart, TZemDisplayChannel* channel) {
    if (chart == nullptr || channel == nullptr || chart->GetCursors() == nullptr) {
        return;
    }
    if (!KeepsWaitingIndexes(channel->GetCollection())) {
        // Indexes still waiting for their first use must bind before the channel's place goes.
        ZemBindItemReferences(chart);
    }
    TZemDisplayCursors* cursors = chart->GetCursors();
    // GetCount is read on every pass, so the loop follows the live number of cursors.
    for (int cursorIndex = 0; cursorIndex < cursors->GetCount(); ++cursorIndex) {
        TZemDisplayChannelLinks* links = cursors->GetCursor(cursorIndex)->GetChannels();
        // Newest first, so deleting keeps the indexes still to visit.
        for (int linkIndex = links->GetCount() - 1; linkIndex >= 0; --linkIndex) {
            TZemDisplayChannelLink* link = links->GetLink(linkIndex);
            // A link still waiting for an index (form reading) binds later to whatever channel
            // then holds it.
            if (link->IsBoundTo(channel)) {
                links->Delete(linkIndex); // the link unregisters itself from the channel
            }
        }
    }
}

// ---- Cursors ------------------------------------------------------------------------------------

const TVokClassInfo& TZemDisplayCursorPosition::ClassInfo() {
    using T = TZemDisplayCursorPosition;
    static const TVokClassInfo info("TZemDisplayCursorPosition", nullptr, nullptr,
                                    {
                                        TVokProp::Float("X", &T::GetX, &T::SetX, 0.0),
                                        TVokProp::Float("Y", &T::GetY, &T::SetY, 0.0),
                                    });
    return info;
}

namespace {
/// Equal values, counting two NaNs as equal (so setting NaN again does not repaint again).
bool SameValue(double a, double b) {
    // a == b alone is false for two NaNs, which would make storing NaN over NaN count as a change
    // each time.
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Null when the cursor's display is not a chart or the chart is loading, so positions read from a
// form are kept raw, with no clamping or snapping.
TZemDataChart* TZemDisplayCursorPosition::ActiveChart() const {
    auto* chart = dynamic_cast<TZemDataChart*>(m_cursor->GetDisplay());
    return chart != nullptr && !chart->IsLoading() ? chart : nullptr;
}

// Compares with SameValue, so NaN over NaN does nothing; changes are reported to the owning cursor
// rather than straight to the display.
void TZemDisplayCursorPosition::Store(double& field, double value) {
    if (!SameValue(value, field)) {
        field = value;
        m_cursor->ItemChanged();
    }
}

// Clamps on read only, leaving m_x as stored: with m_x 150 and data range 0..100 the getter
// answers 100 while 150 stays. min/max keep this working when the axis reports min above max; NaN
// passes through.
double TZemDisplayCursorPosition::GetX() const {
    TZemDataChart* chart = ActiveChart();
    if (chart == nullptr || std::isnan(m_x)) {
        return m_x;
    }
    const double low = chart->GetXAxis()->GetDataMin();
    const double high = chart->GetXAxis()->GetDataMax();
    return std::clamp(m_x, std::min(low, high), std::max(low, high));
}

// Bounded below by 0 and above by the axis data maximum: −5 becomes 0 and 120 becomes 100 with a
// maximum of 100. NaN and positions set with no active chart are stored unchanged; snapping, when
// enabled, goes through the chart before the value is stored.
void TZemDisplayCursorPosition::SetX(double value) {
    if (TZemDataChart* chart = ActiveChart(); chart != nullptr && !std::isnan(value)) {
        TZemScopeXAxis* axis = chart->GetXAxis();
        value = std::max(0.0, std::min(value, axis->GetDataMax()));
        if (axis->GetCursorSettings()->GetSnapToSample()) {
            chart->SnapCursorX(value);
        }
    }
    Store(m_x, value);
}

// Y is never clamped; it is only passed to the chart's snapping when the Y axis enables it.
void TZemDisplayCursorPosition::SetY(double value) {
    if (TZemDataChart* chart = ActiveChart(); chart != nullptr && !std::isnan(value)) {
        if (chart->GetYAxis()->GetCursorSettings()->GetSnapToSample()) {
            chart->SnapCursorY(value);
        }
    }
    Store(m_y, value);
}

// Runs the stored values through the setters again, so values kept raw while there was no active
// chart get clamped and snapped now.
void TZemDisplayCursorPosition::Reapply() {
    SetX(m_x);
    SetY(m_y);
}

// m_position is built first and m_channels receives the display that this item has at construction
// time.
TZemDisplayCursor::TZemDisplayCursor(TVokExtCollection* collection)
    : TZemOptionalDisplayCollectionItem(collection),
      m_position(std::make_unique<TZemDisplayCursorPosition>(this)),
      m_channels(std::make_unique<TZemDisplayChannelLinks>(GetDisplay(), this)) {
    SetName(NameWithCount("Cursor", this));
}

// Pending indexes bind first, then every cursor link bound to this cursor is told, then the
// display is asked for a new layout.
TZemDisplayCursor::~TZemDisplayCursor() {
    if (!KeepsWaitingIndexes(GetCollection())) {
        // Indexes still waiting for their first use must bind before this cursor's place goes.
        ZemBindItemReferences(dynamic_cast<TZemDataChart*>(GetDisplay()));
    }
    // Each link takes itself out of m_links.
    while (!m_links.empty()) {
        // CursorDestroyed clears each end holding this cursor and unregisters the link, which
        // shrinks m_links, so the loop always takes the current last entry until none are left.
        m_links.back()->CursorDestroyed(this);
    }
    if (TZemDataDisplay* display = GetDisplay()) {
        display->SetLayoutNeeded();
    }
}

const TVokClassInfo& TZemDisplayCursor::ClassInfo() {
    using T = TZemDisplayCursor;
    // SetKind rejects values above ckBoth, the last name in this list.
    static const TVokClassInfo info(
        "TZemDisplayCursor", &TZemOptionalDisplayCollectionItem::ClassInfo(), nullptr,
        {
            TVokProp::Object("Position", &T::GetPosition),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0x0000FF),
            TVokProp::Collection("Channels", &T::GetChannels),
            TVokProp::Enum("Kind", {"ckVertical", "ckHorizontal", "ckBoth"}, &T::GetKind,
                           &T::SetKind, ckVertical),
            TVokProp::Event("OnClick", &T::GetOnClick, &T::SetOnClick),
            TVokProp::Event("OnMouseDown", &T::GetOnMouseDown, &T::SetOnMouseDown),
            TVokProp::Event("OnMouseUp", &T::GetOnMouseUp, &T::SetOnMouseUp),
        });
    return info;
}

// Position values go through this cursor's setters, so its own chart clamps and snaps them; the
// source's GetX already answers its clamped value.
void TZemDisplayCursor::Assign(const TVokPersistent* source) {
    TZemOptionalDisplayCollectionItem::Assign(source);
    if (const auto* other = dynamic_cast<const TZemDisplayCursor*>(source)) {
        m_position->SetX(other->m_position->GetX());
        m_position->SetY(other->m_position->GetY());
        m_channels->Assign(other->m_channels.get());
    }
}

void TZemDisplayCursor::SetColor(TVokColor value) {
    if (Store(m_color, value)) {
        ItemChanged();
    }
}

void TZemDisplayCursor::SetKind(TZemDisplayCursorKind value) {
    if (value > ckBoth) {
        throw std::invalid_argument("TZemDisplayCursor " + GetName() + ": Kind " +
                                    std::to_string(static_cast<int>(value)) +
                                    " is not a cursor kind");
    }
    if (Store(m_kind, value)) {
        ItemChanged();
    }
}

// Lit while hovered or dragged, if the cursor highlighting allows it; on a display without
// highlighting settings it is always lit in those states.
bool TZemDisplayCursor::IsLegendButtonHighlighted() const {
    return (m_hovered || m_dragging) &&
           LightsLegendButton(GetDisplay(), &TZemDisplayHighlighting::GetCursors);
}

void TZemDisplayCursor::SetHighlightedFromLegend(bool highlighted) {
    if (Store(m_highlightedFromLegend, highlighted)) {
        ItemChanged();
    }
}

// Keeps one entry per link, even when both ends of a cursor link point to this cursor; Detach
// relies on this when it checks the other end.
void TZemDisplayCursor::RegisterLink(TZemDisplayCursorLink* link) {
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) {
        m_links.push_back(link);
    }
}

// Removes every copy of the link and does nothing when it is absent.
void TZemDisplayCursor::UnregisterLink(TZemDisplayCursorLink* link) {
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

TZemDisplayCursors::TZemDisplayCursors(TZemDataDisplay* display)
    : TZemDisplayCollection(display, TVokCollectionItemClass::Of<TZemDisplayCursor>()) {
}

// Freeing items here keeps this object a TZemDisplayCursors while the cursors go, so their
// GetDisplay and GetCollection still reach the live collection.
TZemDisplayCursors::~TZemDisplayCursors() {
    // Cursors reach their display through this collection while they are freed.
    DestroyItems();
}

const TVokClassInfo& TZemDisplayCursors::ClassInfo() {
    using T = TZemDisplayCursors;
    static const TVokClassInfo info(
        "TZemDisplayCursors", &TZemDisplayCollection::ClassInfo(), nullptr,
        {TVokProp::Event("OnPositionChange", &T::GetOnPositionChange, &T::SetOnPositionChange)});
    return info;
}

// ---- Cursor links -------------------------------------------------------------------------------

TZemScopeMeasurementLine::TZemScopeMeasurementLine(TZemDisplayCursorLink* link)
    : m_link(link),
      m_label(std::make_unique<TZemMeasurementLabel>([this] { Changed(); }, -11, false)) {
}

// The unique_ptr frees the label.
TZemScopeMeasurementLine::~TZemScopeMeasurementLine() = default;

const TVokClassInfo& TZemScopeMeasurementLine::ClassInfo() {
    using T = TZemScopeMeasurementLine;
    // Style and Mode reuse TVokPen's value names, so they match the pen's own property names;
    // SetStyle and SetMode check the matching upper bounds.
    static const TVokClassInfo info(
        "TZemScopeMeasurementLine", nullptr, nullptr,
        {
            TVokProp::Float("X", &T::GetX, &T::SetX, 0.0),
            TVokProp::Float("Y", &T::GetY, &T::SetY, 0.0),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0x00FFFF),
            TVokProp::Enum("Style", TVokPen::ClassInfo().GetProperty("Style").GetValueNames(),
                           &T::GetStyle, &T::SetStyle, psDot),
            TVokProp::Enum("Mode", TVokPen::ClassInfo().GetProperty("Mode").GetValueNames(),
                           &T::GetMode, &T::SetMode, pmCopy),
            TVokProp::Object("MeasurementLabel", &T::GetMeasurementLabel),
            TVokProp::Bool("Visible", &T::GetVisible, &T::SetVisible, true),
        });
    return info;
}

// A source of any other type goes to the base Assign. Each field goes through its setter, so every
// field that differs reports its change to the link.
void TZemScopeMeasurementLine::Assign(const TVokPersistent* source) {
    const auto* other = dynamic_cast<const TZemScopeMeasurementLine*>(source);
    if (other == nullptr) {
        TVokPersistent::Assign(source);
        return;
    }
    SetX(other->m_x);
    SetY(other->m_y);
    SetColor(other->m_color);
    SetStyle(other->m_style);
    SetMode(other->m_mode);
    AssignLabel(*m_label, *other->m_label);
    SetVisible(other->m_visible);
}

// Line edits repaint through the owning cursor link's ItemChanged.
void TZemScopeMeasurementLine::Changed() {
    m_link->ItemChanged();
}

namespace {
// Keeps X and Y within −100..100: 250 becomes 100, −0.5 stays, and NaN becomes 0.
double ClampPercent(double value) {
    return std::isnan(value) ? 0.0 : std::clamp(value, -100.0, 100.0);
}
} // namespace

void TZemScopeMeasurementLine::SetX(double value) {
    // The clamped value is what is compared, so setting 150 and then 200 stores 100 once and the
    // second call reports nothing.
    if (Store(m_x, ClampPercent(value))) {
        Changed();
    }
}

void TZemScopeMeasurementLine::SetY(double value) {
    if (Store(m_y, ClampPercent(value))) {
        Changed();
    }
}

void TZemScopeMeasurementLine::SetColor(TVokColor value) {
    if (Store(m_color, value)) {
        Changed();
    }
}

// Values past psInsideFrame throw and are never stored.
void TZemScopeMeasurementLine::SetStyle(TVokPenStyle value) {
    if (value > psInsideFrame) {
        throw std::invalid_argument("MeasurementLine.Style " +
                                    std::to_string(static_cast<int>(value)) +
                                    " is not a pen style");
    }
    if (Store(m_style, value)) {
        Changed();
    }
}

// Values past pmNotXor throw and are never stored.
void TZemScopeMeasurementLine::SetMode(TVokPenMode value) {
    if (value > pmNotXor) {
        throw std::invalid_argument("MeasurementLine.Mode " +
                                    std::to_string(static_cast<int>(value)) + " is not a pen mode");
    }
    if (Store(m_mode, value)) {
        Changed();
    }
}

void TZemScopeMeasurementLine::SetVisible(bool value) {
    if (Store(m_visible, value)) {
        Changed();
    }
}

// The brush starts navy and its edits reach the owning link's ItemChanged.
TZemScopeSelection::TZemScopeSelection(TZemDisplayCursorLink* link)
    : m_link(link), m_brush(std::make_unique<TVokBrush>(kVokClNavy)) {
    m_brush->SetOnChange([this] { m_link->ItemChanged(); });
}

TZemScopeSelection::~TZemScopeSelection() = default;

const TVokClassInfo& TZemScopeSelection::ClassInfo() {
    using T = TZemScopeSelection;
    static const TVokClassInfo info(
        "TZemScopeSelection", nullptr, nullptr,
        {
            TVokProp::Bool("Visible", &T::GetVisible, &T::SetVisible, false),
            TVokProp::Object("Brush", &T::GetBrush),
        });
    return info;
}

// Only Visible and the brush are copied; other source types go to the base Assign.
void TZemScopeSelection::Assign(const TVokPersistent* source) {
    const auto* other = dynamic_cast<const TZemScopeSelection*>(source);
    if (other == nullptr) {
        TVokPersistent::Assign(source);
        return;
    }
    SetVisible(other->m_visible);
    m_brush->Assign(*other->m_brush);
}

void TZemScopeSelection::SetVisible(bool value) {
    if (Store(m_visible, value)) {
        m_link->ItemChanged();
    }
}

TZemDisplayCursorLink::TZemDisplayCursorLink(TVokExtCollection* collection)
    : TZemDisplayCollectionItem(collection),
      m_measurementLine(std::make_unique<TZemScopeMeasurementLine>(this)),
      m_selection(std::make_unique<TZemScopeSelection>(this)) {
    // Named from the link collection's count at construction, e.g. "Link3".
    SetName(NameWithCount("Link", this));
}

// Releasing both ends makes each cursor drop this link from its list; Detach handles two ends on
// one cursor.
TZemDisplayCursorLink::~TZemDisplayCursorLink() {
    Detach(0);
    Detach(1);
}

const TVokClassInfo& TZemDisplayCursorLink::ClassInfo() {
    using T = TZemDisplayCursorLink;
    // Both index properties are marked not stored in this table; DefineProperties writes them
    // under names ending in "_" instead.
    static const TVokClassInfo info(
        "TZemDisplayCursorLink", &TZemDisplayCollectionItem::ClassInfo(), nullptr,
        {
            // Stored as "BeginCursorIndex_" and "EndCursorIndex_" (DefineProperties).
            TVokProp::Integer("BeginCursorIndex", &T::GetBeginCursorIndex, &T::SetBeginCursorIndex,
                              -1)
                .NotStored(),
            TVokProp::Integer("EndCursorIndex", &T::GetEndCursorIndex, &T::SetEndCursorIndex, -1)
                .NotStored(),
            TVokProp::Object("MeasurementLine", &T::GetMeasurementLine),
            TVokProp::Object("Selection", &T::GetSelection),
        });
    return info;
}

// Each end is written only when bound or pending; the reader captures its end so a value read for
// one end never touches the other.
void TZemDisplayCursorLink::DefineProperties(TVokFiler& filer) {
    static const char* const kNames[2] = {"BeginCursorIndex_", "EndCursorIndex_"};
    for (int end = 0; end < 2; ++end) {
        // A copy captured by value in the reader, since the reader runs after this loop has ended.
        const std::string name = kNames[end];
        filer.DefineProperty(
            name,
            [this, end, name](TVokReader& reader) { SetCursorIndex(end, ReadIndex(reader, name)); },
            [this, end](TVokWriter& writer) { writer.WriteInteger(CursorIndex(end)); },
            m_cursor[end] != nullptr || m_pendingIndex[end] >= 0);
    }
}

void TZemDisplayCursorLink::Assign(const TVokPersistent* source) {
    TZemDisplayCollectionItem::Assign(source);
    if (const auto* other = dynamic_cast<const TZemDisplayCursorLink*>(source)) {
        m_measurementLine->Assign(other->m_measurementLine.get());
        m_selection->Assign(other->m_selection.get());
    }
}

// Links held in any other kind of collection find no cursors.
TZemDisplayCursors* TZemDisplayCursorLink::GetCursors() const {
    auto* links = dynamic_cast<TZemDisplayCursorLinks*>(GetCollection());
    return links != nullptr ? links->GetCursors() : nullptr;
}

// The end is cleared before the check, so the cursor is unregistered only when the other end does
// not hold it too: with both ends on cursor A, detaching end 0 keeps A's single entry for end 1.
// The pending index is left as it was.
void TZemDisplayCursorLink::Detach(int end) const {
    TZemDisplayCursor* old = m_cursor[end];
    m_cursor[end] = nullptr;
    if (old != nullptr && old != m_cursor[1 - end]) {
        old->UnregisterLink(const_cast<TZemDisplayCursorLink*>(this));
    }
}

// Same lazy binding as for channel links, per end: an index at or past the cursor count stays
// pending and null is returned.
TZemDisplayCursor* TZemDisplayCursorLink::Resolve(int end) const {
    if (m_cursor[end] == nullptr && m_pendingIndex[end] >= 0) {
        TZemDisplayCursors* cursors = GetCursors();
        if (cursors != nullptr && m_pendingIndex[end] < cursors->GetCount()) {
            m_cursor[end] = cursors->GetCursor(m_pendingIndex[end]);
            m_pendingIndex[end] = -1;
            m_cursor[end]->RegisterLink(const_cast<TZemDisplayCursorLink*>(this));
        }
    }
    return m_cursor[end];
}

// Returns early only for the same pointer with nothing pending; otherwise the end is released, any
// pending index is dropped and the new cursor registers the link.
void TZemDisplayCursorLink::SetCursor(int end, TZemDisplayCursor* cursor) {
    if (cursor == m_cursor[end] && m_pendingIndex[end] < 0) {
        return;
    }
    Detach(end);
    m_pendingIndex[end] = -1;
    m_cursor[end] = cursor;
    if (cursor != nullptr) {
        cursor->RegisterLink(this);
    }
    ItemChanged();
}

// Binds first so the answer follows the cursor's current place; unbound ends return the pending
// index or −1.
int TZemDisplayCursorLink::CursorIndex(int end) const {
    if (TZemDisplayCursor* cursor = Resolve(end)) {
        return cursor->GetIndex();
    }
    return m_pendingIndex[end];
}

// The check throws before any change, the name matching the end; binding waits while a form is
// read, and ItemChanged runs even for an unchanged index.
void TZemDisplayCursorLink::SetCursorIndex(int end, int index) {
    CheckIndex(end == 0 ? "BeginCursorIndex" : "EndCursorIndex", index);
    Detach(end);
    m_pendingIndex[end] = index;
    if (!IsReading(GetDisplay())) {
        Resolve(end);
    }
    ItemChanged();
}

// Clears both ends directly when they hold the dying cursor, then unregisters once, which removes
// every copy of this link from the cursor's list.
void TZemDisplayCursorLink::CursorDestroyed(TZemDisplayCursor* cursor) {
    for (int end = 0; end < 2; ++end) {
        if (m_cursor[end] == cursor) {
            m_cursor[end] = nullptr;
            m_pendingIndex[end] = -1;
        }
    }
    cursor->UnregisterLink(this);
}

// A cursor link's item color is its measurement line's color.
TVokColor TZemDisplayCursorLink::GetItemColor() const {
    return m_measurementLine->GetColor();
}

// Lit while hovered or dragged, if the cursor-link highlighting allows it.
bool TZemDisplayCursorLink::IsLegendButtonHighlighted() const {
    return (m_hovered || m_dragging) &&
           LightsLegendButton(GetDisplay(), &TZemDisplayHighlighting::GetCursorLinks);
}

void TZemDisplayCursorLink::SetHighlightedFromLegend(bool highlighted) {
    if (Store(m_highlightedFromLegend, highlighted)) {
        ItemChanged();
    }
}

// m_cursors may be null; GetCursors then falls back to the chart's cursors.
TZemDisplayCursorLinks::TZemDisplayCursorLinks(TZemDataDisplay* display,
                                               TZemDisplayCursors* cursors)
    : TZemDisplayCollection(display, TVokCollectionItemClass::Of<TZemDisplayCursorLink>()),
      m_cursors(cursors) {
}

const TVokClassInfo& TZemDisplayCursorLinks::ClassInfo() {
    using T = TZemDisplayCursorLinks;
    static const TVokClassInfo info(
        "TZemDisplayCursorLinks", &TZemDisplayCollection::ClassInfo(), nullptr,
        {TVokProp::Event("OnPositionChange", &T::GetOnPositionChange, &T::SetOnPositionChange)});
    return info;
}

// Without its own cursors and on a display that is not a chart, no cursors are found.
TZemDisplayCursors* TZemDisplayCursorLinks::GetCursors() const {
    if (m_cursors != nullptr) {
        return m_cursors;
    }
    auto* chart = dynamic_cast<TZemDataChart*>(GetDisplay());
    return chart != nullptr ? chart->GetCursors() : nullptr;
}

// ---- Marker groups and markers ------------------------------------------------------------------

TZemDisplayMarkerGroup::TZemDisplayMarkerGroup(TVokExtCollection* collection)
    : TZemOptionalDisplayCollectionItem(collection),
      m_brush(std::make_unique<TVokBrush>(kVokClWhite)),
      m_pen(std::make_unique<TVokPen>(kVokClWhite)),
      m_labels(std::make_unique<TZemMeasurementLabel>([this] { ItemChanged(); }, -11, false)) {
    // Brush and pen edits repaint through ItemChanged, as label edits do through its constructor
    // lambda.
    m_brush->SetOnChange([this] { ItemChanged(); });
    m_pen->SetOnChange([this] { ItemChanged(); });
    SetName(NameWithCount("MarkerGroup", this));
}

TZemDisplayMarkerGroup::~TZemDisplayMarkerGroup() = default;

const TVokClassInfo& TZemDisplayMarkerGroup::ClassInfo() {
    using T = TZemDisplayMarkerGroup;
    static const TVokClassInfo info(
        "TZemDisplayMarkerGroup", &TZemOptionalDisplayCollectionItem::ClassInfo(), nullptr,
        {
            TVokProp::Object("Brush", &T::GetBrush),
            TVokProp::Object("Pen", &T::GetPen),
            TVokProp::Enum("Shape", ZemMarkerShapeNames(), &T::GetShape, &T::SetShape, msPlus),
            TVokProp::Integer("Size", &T::GetSize, &T::SetSize, 3),
            TVokProp::Object("Labels", &T::GetLabels),
        });
    return info;
}

void TZemDisplayMarkerGroup::Assign(const TVokPersistent* source) {
    TZemOptionalDisplayCollectionItem::Assign(source);
    if (const auto* other = dynamic_cast<const TZemDisplayMarkerGroup*>(source)) {
        m_brush->Assign(*other->m_brush);
        m_pen->Assign(*other->m_pen);
        AssignLabel(*m_labels, *other->m_labels);
    }
}

void TZemDisplayMarkerGroup::SetShape(TZemDisplayMarkerShape value) {
    if (value > msVLine) {
        throw std::invalid_argument("TZemDisplayMarkerGroup " + GetName() + ": Shape " +
                                    std::to_string(static_cast<int>(value)) +
                                    " is not a marker shape");
    }
    if (Store(m_shape, value)) {
        ItemChanged();
    }
}

void TZemDisplayMarkerGroup::SetSize(uint32_t value) {
    if (Store(m_size, value)) {
        ItemChanged();
    }
}

// Unlike cursors, marker groups light their legend button only while hovered.
bool TZemDisplayMarkerGroup::IsLegendButtonHighlighted() const {
    return m_hovered && LightsLegendButton(GetDisplay(), &TZemDisplayHighlighting::GetMarkers);
}

void TZemDisplayMarkerGroup::SetHighlightedFromLegend(bool highlighted) {
    if (Store(m_highlightedFromLegend, highlighted)) {
        ItemChanged();
    }
}

// Pending indexes bind first so markers pending at later places keep their groups; then each
// marker in m_markers is told this group is going.
TZemScopeMarkerGroup::~TZemScopeMarkerGroup() {
    if (!KeepsWaitingIndexes(GetCollection())) {
        // Indexes still waiting for their first use must bind before this group's place goes.
        ZemBindItemReferences(dynamic_cast<TZemDataChart*>(GetDisplay()));
    }
    for (TZemScopeChannelMarker* marker : m_markers) {
        marker->GroupDestroyed();
    }
}

const TVokClassInfo& TZemScopeMarkerGroup::ClassInfo() {
    static const TVokClassInfo info("TZemScopeMarkerGroup", &TZemDisplayMarkerGroup::ClassInfo(),
                                    nullptr, {});
    return info;
}

TZemScopeMarkerGroups::TZemScopeMarkerGroups(TZemDataDisplay* display)
    : TZemDisplayCollection(display, TVokCollectionItemClass::Of<TZemScopeMarkerGroup>()) {
}

// Frees the groups while this object is still a TZemScopeMarkerGroups.
TZemScopeMarkerGroups::~TZemScopeMarkerGroups() {
    DestroyItems();
}

const TVokClassInfo& TZemScopeMarkerGroups::ClassInfo() {
    static const TVokClassInfo info("TZemScopeMarkerGroups", &TZemDisplayCollection::ClassInfo(),
                                    nullptr, {});
    return info;
}

TZemDisplayMarker::TZemDisplayMarker(TVokExtCollection* collection)
    : TZemDisplayCollectionItem(collection) {
    SetName(NameWithCount("Marker", this));
}

const TVokClassInfo& TZemDisplayMarker::ClassInfo() {
    static const TVokClassInfo info("TZemDisplayMarker", &TZemDisplayCollectionItem::ClassInfo(),
                                    nullptr, {});
    return info;
}

TZemScopeChannelMarker::TZemScopeChannelMarker(TVokExtCollection* collection)
    : TZemDisplayMarker(collection) {
}

// Removes this marker from its group's m_markers so the group holds no pointer to a freed marker.
TZemScopeChannelMarker::~TZemScopeChannelMarker() {
    Detach();
}

const TVokClassInfo& TZemScopeChannelMarker::ClassInfo() {
    using T = TZemScopeChannelMarker;
    static const TVokClassInfo info(
        "TZemScopeChannelMarker", &TZemDisplayMarker::ClassInfo(), nullptr,
        {TVokProp::Integer("Position", &T::GetPosition, &T::SetPosition, 0)});
    return info;
}

// Same scheme as channel links: the current name is written only when bound or pending, and the
// older name is read but never written.
void TZemScopeChannelMarker::DefineProperties(TVokFiler& filer) {
    auto read = [this](const char* name) {
        return [this, name](TVokReader& reader) { SetMarkerGroupIndex(ReadIndex(reader, name)); };
    };
    filer.DefineProperty(
        "MarkerGroupIndex", read("MarkerGroupIndex"),
        [this](TVokWriter& writer) { writer.WriteInteger(GetMarkerGroupIndex()); },
        m_group != nullptr || m_pendingIndex >= 0);
    // Older descriptions store the index under the name of the property itself.
    filer.DefineProperty(
        "MarkerGroup", read("MarkerGroup"), [](TVokWriter&) {}, false);
}

// Copies the index, not the pointer, so the copy binds to the group at the same place in its own
// group collection; reading the source's index may bind the source first.
void TZemScopeChannelMarker::Assign(const TVokPersistent* source) {
    TZemDisplayMarker::Assign(source);
    if (const auto* other = dynamic_cast<const TZemScopeChannelMarker*>(source)) {
        SetMarkerGroupIndex(other->GetMarkerGroupIndex());
    }
}

void TZemScopeChannelMarker::SetPosition(int32_t value) {
    if (Store(m_position, value)) {
        ItemChanged();
    }
}

// Markers held in any other kind of collection find no groups.
TZemScopeMarkerGroups* TZemScopeChannelMarker::GetGroups() const {
    auto* markers = dynamic_cast<TZemScopeChannelMarkers*>(GetCollection());
    return markers != nullptr ? markers->GetMarkerGroups() : nullptr;
}

// Const so the lazy getter can rebind; the pending index is left untouched.
void TZemScopeChannelMarker::Detach() const {
    if (m_group != nullptr) {
        auto& list = m_group->m_markers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_group = nullptr;
    }
}

// Detach runs first, so attaching again to the same group still leaves one entry in its list.
void TZemScopeChannelMarker::Attach(TZemScopeMarkerGroup* group) const {
    Detach();
    m_pendingIndex = -1;
    m_group = group;
    if (group != nullptr) {
        group->m_markers.push_back(const_cast<TZemScopeChannelMarker*>(this));
    }
}

// A pending index at or past the group count stays pending and null is returned.
TZemScopeMarkerGroup* TZemScopeChannelMarker::GetMarkerGroup() const {
    if (m_group == nullptr && m_pendingIndex >= 0) {
        TZemScopeMarkerGroups* groups = GetGroups();
        if (groups != nullptr && m_pendingIndex < groups->GetCount()) {
            Attach(groups->GetGroup(m_pendingIndex));
        }
    }
    return m_group;
}

// Re-attaches also while an index is pending, so passing null drops a pending index.
void TZemScopeChannelMarker::SetMarkerGroup(TZemScopeMarkerGroup* group) {
    if (group != m_group || m_pendingIndex >= 0) {
        Attach(group);
        ItemChanged();
    }
}

// Binds first so the answer follows the group's current place; otherwise the pending index or −1.
int TZemScopeChannelMarker::GetMarkerGroupIndex() const {
    if (TZemScopeMarkerGroup* group = GetMarkerGroup()) {
        return group->GetIndex();
    }
    return m_pendingIndex;
}

// The check throws before the old group is released; binding waits while a form is read.
void TZemScopeChannelMarker::SetMarkerGroupIndex(int index) {
    CheckIndex("MarkerGroupIndex", index);
    Detach();
    m_pendingIndex = index;
    if (!IsReading(GetDisplay())) {
        GetMarkerGroup();
    }
    ItemChanged();
}

// Falls back to the first group, creating one when the collection is empty, so a marker always has
// a group when groups exist at all. A pending index that cannot bind is dropped by Attach. Null
// comes back only without a group collection.
TZemScopeMarkerGroup* TZemScopeChannelMarker::NeedMarkerGroup() {
    if (TZemScopeMarkerGroup* group = GetMarkerGroup()) {
        return group;
    }
    TZemScopeMarkerGroups* groups = GetGroups();
    if (groups == nullptr) {
        return nullptr;
    }
    if (groups->GetCount() == 0) {
        groups->Add();
    }
    Attach(groups->GetGroup(0));
    return m_group;
}

// The display comes from the channel, else from the groups, else null.
TZemScopeChannelMarkers::TZemScopeChannelMarkers(TZemDisplayChannel* channel,
                                                 TZemScopeMarkerGroups* groups)
    : TZemDisplayCollection(channel != nullptr  ? channel->GetDisplay()
                            : groups != nullptr ? groups->GetDisplay()
                                                : nullptr,
                            TVokCollectionItemClass::Of<TZemScopeChannelMarker>()),
      m_channel(channel), m_groups(groups) {
}

TZemScopeChannelMarkers::~TZemScopeChannelMarkers() {
    DestroyItems();
}

const TVokClassInfo& TZemScopeChannelMarkers::ClassInfo() {
    static const TVokClassInfo info("TZemScopeChannelMarkers", &TZemDisplayCollection::ClassInfo(),
                                    nullptr, {});
    return info;
}

// Without its own groups and on a display that is not a chart, no groups are found.
TZemScopeMarkerGroups* TZemScopeChannelMarkers::GetMarkerGroups() const {
    if (m_groups != nullptr) {
        return m_groups;
    }
    auto* chart = dynamic_cast<TZemDataChart*>(GetDisplay());
    return chart != nullptr ? chart->GetMarkerGroups() : nullptr;
}

// ---- Binding ------------------------------------------------------------------------------------

void ZemBindItemReferences(TZemDataChart* chart) {
    if (chart == nullptr) {
        return;
    }
    if (TZemDisplayCursorLinks* links = chart->GetCursorLinks()) {
        for (int index = 0; index < links->GetCount(); ++index) {
            links->GetLink(index)->GetBeginCursor();
            links->GetLink(index)->GetEndCursor();
        }
    }
    if (TZemDisplayCursors* cursors = chart->GetCursors()) {
        for (int index = 0; index < cursors->GetCount(); ++index) {
            TZemDisplayChannelLinks* channelLinks = cursors->GetCursor(index)->GetChannels();
            for (int link = 0; link < channelLinks->GetCount(); ++link) {
                channelLinks->GetLink(link)->GetChannel();
            }
        }
    }
    if (TZemDisplayCollection* channels = chart->GetChannelCollection()) {
        for (int index = 0; index < channels->GetCount(); ++index) {
            // A channel being destroyed is no scope channel any more and has no markers left.
            auto* channel = dynamic_cast<TZemScopeChannel*>(channels->GetDisplayItem(index));
            TZemScopeChannelMarkers* markers = channel != nullptr ? channel->GetMarkers() : nullptr;
            for (int marker = 0; markers != nullptr && marker < markers->GetCount(); ++marker) {
                markers->GetMarker(marker)->GetMarkerGroup();
            }
        }
    }
}
