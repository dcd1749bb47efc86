/*
 * Implements the scope chart: a data view that draws the grid, and a scope that owns the channels,
 * answers the axes' questions about them, moves new data into them and renders frames.
 * `SetSizeLimit` and `RequestAutoScaleReset` keep their state in atomics. `CheckNewData`, run
 * before a frame, consumes those requests with `exchange`, moves each channel's incoming data to
 * its display data and sets the X axis's sample count. `Render` then draws the frame by a
 * whole-frame path or a region path. The spectrum, intensity and sample-rate answers are cached
 * behind `m_kindValid` and `m_sampleRateValid` until `InvalidateScales` clears them.
 */
#include "display/ZemScope.h"

#include "display/ZemCanvas.h"
#include "display/ZemScopeAxes.h"
#include "display/ZemScopeItems.h"

#include <cmath>

// --- TZemScopeDataView --------------------------------------------------------------------------

const TVokClassInfo& TZemScopeDataView::ClassInfo() {
    using T = TZemScopeDataView;
    // Built once, on the first call. The data view's class info has no factory, unlike the
    // scope's.
    static const TVokClassInfo info(
        "TZemScopeDataView", &TZemDisplayView::ClassInfo(), nullptr,
        {
            TVokProp::Color("GridColor", &T::GetGridColor, &T::SetGridColor, 0x008000),
            TVokProp::Color("ZeroGridColor", &T::GetZeroGridColor, &T::SetZeroGridColor, 0xFFFFFF),
        });
    return info;
}

TZemScopeDataView::TZemScopeDataView(TZemDataChart* chart)
    : TZemDisplayView(chart), m_chart(chart) {
}

// Redraws only when the colour actually changes, so setting the same value costs nothing.
void TZemScopeDataView::SetGridColor(TVokColor value) {
    if (value != m_gridColor) {
        m_gridColor = value;
        m_display->RedrawDisplay();
    }
}

void TZemScopeDataView::SetZeroGridColor(TVokColor value) {
    if (value != m_zeroGridColor) {
        m_zeroGridColor = value;
        m_display->RedrawDisplay();
    }
}

void TZemScopeDataView::DrawView(const TZemDrawArgs& args) {
    // A line across the view at every major tick of both axes, under the channels. The
    // callbacks capture one pointer each, so the tick walks allocate nothing.
    struct TGrid {
        TZemCanvas* m_canvas;
        TZemRect m_rect;
        TVokColor m_color;
        TVokColor m_zeroColor;
        bool m_acrossX; ///< lines run along the X direction (ticks of the Y axis, unrotated)
        void Line(int pixel, bool isZero) {
            m_canvas->SetPen(isZero ? m_zeroColor : m_color, 1);
            if (m_acrossX) {
                m_canvas->MoveTo(m_rect.m_left, pixel);
                m_canvas->LineTo(m_rect.m_right, pixel);
            } else {
                m_canvas->MoveTo(pixel, m_rect.m_top);
                m_canvas->LineTo(pixel, m_rect.m_bottom);
            }
        }
    };
    const bool vertical = m_chart->IsVertical();
    // With an unrotated scope, the X axis's ticks are columns, so `m_acrossX` is false and each
    // line runs from top to bottom. Once `vertical` is set, the roles swap and X-tick lines run
    // across the view.
    TGrid xGrid{args.m_canvas, GetRect(), m_gridColor, m_zeroGridColor, vertical};
    TGrid yGrid{args.m_canvas, GetRect(), m_gridColor, m_zeroGridColor, !vertical};
    TGrid* x = &xGrid;
    TGrid* y = &yGrid;
    // `isZero` picks the zero grid colour for that tick's line.
    m_chart->GetXAxis()->ForEachMajorTick([x](int pixel, bool isZero) { x->Line(pixel, isZero); });
    m_chart->GetYAxis()->ForEachMajorTick([y](int pixel, bool isZero) { y->Line(pixel, isZero); });
}

// --- TZemScope -----------------------------------------------------------------------------------

const TVokClassInfo& TZemScope::ClassInfo() {
    using T = TZemScope;
    static const TVokClassInfo info(
        "TZemScope", &TZemDataChart::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::Collection("Channels", &T::GetChannels),
            TVokProp::Bool("Vertical", &T::GetVertical, &T::SetVertical, false),
            TVokProp::Integer("SizeLimit", &T::GetSizeLimit, &T::SetSizeLimit, 0),
            TVokProp::Event("_Channels", &T::m_expandHook, &T::m_expandHook),
        });
    return info;
}

TZemScope::TZemScope(TVokComponent* owner)
    : TZemDataChart(owner), m_channels(std::make_unique<TZemScopeChannels>(this)) {
    // A new scope starts with one channel.
    m_channels->Add();
}

TZemScope::~TZemScope() {
    // Disconnects every input pin first and then destroys the channels explicitly, while the rest
    // of the scope still exists. Pin slots that answer null are skipped.
    for (int index = 0; index < GetInputPins()->GetCount(); ++index) {
        if (TVokBasicPin* pin = GetInputPins()->GetPin(index)) {
            pin->Disconnect();
        }
    }
    m_channels.reset();
}

TZemDisplayCollection* TZemScope::GetChannelCollection() const {
    return m_channels.get();
}

int TZemScope::GetChannelCount() const {
    // Answers 0 when the collection is absent, such as after the destructor has reset it.
    return m_channels != nullptr ? m_channels->GetCount() : 0;
}

TZemDisplayChannel* TZemScope::GetChannel(int index) const {
    return m_channels->GetChannel(index);
}

void TZemScope::Loaded() {
    TZemDataChart::Loaded();
    TZemScopeYAxis* axis = GetYAxis();
    // An axis loaded with equal ends gets a symmetric range: min 5 and max 5 become −5 to 5. A max
    // of 0 stays 0 to 0.
    if (axis->GetMin() == axis->GetMax()) {
        axis->SetMin(-axis->GetMax());
    }
}

void TZemScope::SetVertical(bool value) {
    if (value != m_vertical) {
        // The orientation decides which screen direction each axis uses, so both the axis values
        // and the layout are recomputed.
        m_vertical = value;
        InvalidateAxisValues();
        InvalidateLayout();
    }
}

bool TZemScope::IsVerticalReversed() const {
    // A horizontal scope reports false whatever the Y axis's Reversed setting is.
    return m_vertical && GetYAxis()->GetReversed();
}

void TZemScope::SetSizeLimit(uint32_t value) {
    // `exchange` stores the new limit and reads the old one in a single step. Channels are cut
    // only when the limit tightens. For example, 1000 → 500 and 0 → 500 both call
    // `CutIncoming(500)` on each channel, while 500 → 1000 and any change to 0 (no limit) cut
    // nothing.
    const uint32_t old = m_sizeLimit.exchange(value, std::memory_order_acq_rel);
    if (value != 0 && (old == 0 || value < old)) {
        for (int index = 0; index < m_channels->GetCount(); ++index) {
            m_channels->GetChannel(index)->CutIncoming(value);
        }
    }
}

void TZemScope::InvalidateLayout() {
    // While `m_suppressInvalidate` is set, layout invalidations are dropped, not deferred.
    // `RedrawDisplay` below does the same.
    if (!m_suppressInvalidate) {
        TZemDataChart::InvalidateLayout();
    }
}

void TZemScope::RedrawDisplay() {
    if (!m_suppressInvalidate) {
        TZemDataChart::RedrawDisplay();
    }
}

// --- Scale information ---------------------------------------------------------------------------

bool TZemScope::HasSpectrumChannel() {
    // One pass fills both flags and stops at the first visible channel that is a spectrum or an
    // intensity, so at most one flag is true. Example: visible channels [intensity, spectrum] give
    // intensity true and spectrum false. Hidden channels are skipped.
    if (!m_kindValid) {
        m_spectrum = false;
        m_intensity = false;
        for (int index = 0; index < m_channels->GetCount(); ++index) {
            const TZemScopeChannel* channel = m_channels->GetChannel(index);
            if (!channel->GetVisible()) {
                continue;
            }
            if (channel->IsSpectrum()) {
                m_spectrum = true;
                break;
            }
            if (channel->IsIntensity()) {
                m_intensity = true;
                break;
            }
        }
        m_kindValid = true;
    }
    return m_spectrum;
}

bool TZemScope::HasIntensityChannel() {
    // Called for its side effect of filling the cache; its answer is not needed here.
    HasSpectrumChannel();
    return m_intensity;
}

double TZemScope::GetSampleRate() {
    if (!m_sampleRateValid) {
        bool known = false;
        double highest = 0.0;
        for (int index = 0; index < m_channels->GetCount(); ++index) {
            const TZemScopeChannel* channel = m_channels->GetChannel(index);
            if (channel->GetVisible()) {
                // The highest sample rate among visible channels only. The first visible channel
                // seeds the maximum.
                highest =
                    known ? std::max(highest, channel->GetSampleRate()) : channel->GetSampleRate();
                known = true;
            }
        }
        // With no visible channel, or a highest rate of 0 or less, the answer falls back to 10000.
        m_sampleRate = known && highest > 0.0 ? highest : 10000.0;
        m_sampleRateValid = true;
    }
    return m_sampleRate;
}

bool TZemScope::GetChannelsXRange(double& minimum, double& maximum) {
    bool any = false;
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        double low = 0.0;
        double high = 0.0;
        // Visibility is not checked here. Each channel whose `GetXRange` answers true widens the
        // union of ranges.
        if (m_channels->GetChannel(index)->GetXRange(low, high)) {
            minimum = any ? std::min(minimum, low) : low;
            maximum = any ? std::max(maximum, high) : high;
            any = true;
        }
    }
    return any;
}

double TZemScope::GetDataXMin() {
    double minimum = 0.0;
    double maximum = 0.0;
    // `GetDataXMin` and `GetDataXMax` each compute the whole union and use one end of it. Without
    // any channel range, the base chart's value applies.
    return GetChannelsXRange(minimum, maximum) ? minimum : TZemDataChart::GetDataXMin();
}

double TZemScope::GetDataXMax() {
    double minimum = 0.0;
    double maximum = 0.0;
    return GetChannelsXRange(minimum, maximum) ? maximum : TZemDataChart::GetDataXMax();
}

void TZemScope::InvalidateScales() {
    TZemDataChart::InvalidateScales();
    m_kindValid = false;
    m_sampleRateValid = false;
}

void TZemScope::ResetAutoScale() {
    GetYAxis()->ClearHistory();
    TZemDataChart::ResetAutoScale();
}

bool TZemScope::GetVisibleYRange(int64_t first, int64_t last, double& minimum, double& maximum) {
    bool any = false;
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        const TZemScopeChannel* channel = m_channels->GetChannel(index);
        const std::vector<double>& values = channel->GetDisplayY();
        // Channels that are hidden or have fewer than 2 display values do not count.
        if (!channel->GetVisible() || values.size() < 2) {
            continue;
        }
        const int64_t count = static_cast<int64_t>(values.size());
        // `first`..`last` is a half-open index range clamped into each channel. With 100 values,
        // first −5 and last 120 give 0..100. A `last` below `first` gives an empty range, which is
        // skipped.
        const int64_t from = std::clamp<int64_t>(first, 0, count);
        const int64_t to = std::clamp<int64_t>(last, from, count);
        if (from >= to) {
            continue;
        }
        const auto [low, high] = std::minmax_element(values.begin() + from, values.begin() + to);
        minimum = any ? std::min(minimum, *low) : *low;
        maximum = any ? std::max(maximum, *high) : *high;
        any = true;
    }
    return any;
}

bool TZemScope::HasVisibleData() {
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        const TZemScopeChannel* channel = m_channels->GetChannel(index);
        if (channel->GetVisible() && !channel->GetDisplayY().empty()) {
            return true;
        }
    }
    return false;
}

// --- Refresh
// ---------------------------------------------------------------------------------------

void TZemScope::RequestAutoScaleReset(bool start) {
    // A start also asks for the scale caches to be dropped. The refresh side consumes both flags
    // with `exchange`, so a request made several times before one refresh is applied once.
    if (start) {
        m_scalesResetRequested.store(true, std::memory_order_release);
    }
    m_autoScaleResetRequested.store(true, std::memory_order_release);
}

void TZemScope::ApplyRequests() {
    if (m_autoScaleResetRequested.exchange(false, std::memory_order_acq_rel)) {
        ResetAutoScale();
    }
}

bool TZemScope::CheckNewData() {
    // Auto-scale reset requests are applied even while the display is held.
    ApplyRequests();
    // The picture freezes while held or while a zoom rectangle is dragged over it.
    if (GetHold() || (GetScopeDataView()->IsZoomDragging() && GetZooming()->m_mouseZoom)) {
        return false;
    }
    bool anyNew = false;
    // The start flag is taken before the channels move their data and applied after, so the caches
    // are dropped once the new data is in place.
    bool startApplied = m_scalesResetRequested.exchange(false, std::memory_order_acq_rel);
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        TZemScopeChannel* channel = m_channels->GetChannel(index);
        // Any channel with waiting data invalidates the layout. `anyNew` is the OR of the
        // `MoveIncomingData` answers.
        if (channel->HasNewData()) {
            InvalidateLayout();
            anyNew |= channel->MoveIncomingData();
        }
    }
    if (startApplied) {
        // A start changed sample rates or the kind of data: the scale caches go.
        InvalidateScales();
    }
    // The X axis's sample count is the longest display buffer among visible channels, clamped to
    // `INT32_MAX` for the axis's `int`.
    size_t longest = 0;
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        const TZemScopeChannel* channel = m_channels->GetChannel(index);
        if (channel->GetVisible()) {
            longest = std::max(longest, channel->GetDisplayY().size());
        }
    }
    GetXAxis()->SetSampleCount(static_cast<int>(std::min<size_t>(longest, INT32_MAX)));
    if (anyNew) {
        InvalidateAxisValues();
        // One history step per refresh that moved data in; `ResetAutoScale` clears this history.
        GetYAxis()->HistoryStep();
    }
    // Answers whether a layout is pending, which the invalidations above may have caused.
    return IsLayoutNeeded();
}

// --- Rendering
// ---------------------------------------------------------------------------------------

TVokColor TZemScope::GetChannelHighlightColor() const {
    return GetHighlighting()->GetChannels()->GetColor();
}

void TZemScope::Render(TZemCanvas& canvas, const QRegion& region, bool exporting) {
    // Captured before `Layout` so later steps know whether this frame was laid out afresh.
    const bool laidOut = IsLayoutNeeded();
    if (laidOut) {
        Layout();
    }
    const int width = GetDrawWidth();
    const int height = GetDrawHeight();
    // An empty region means the whole frame; otherwise all drawing is clipped to the region.
    const bool whole = region.isEmpty();
    canvas.SetBrush(GetColor(), zbsSolid);
    canvas.SetPen(GetColor(), 1);
    if (whole) {
        canvas.ClearClip();
    } else {
        canvas.SetClipRegion(region);
    }
    canvas.FillRect(0, 0, width, height);

    // The mapping is computed once per frame and copied into the draw arguments for views and
    // channels.
    const TZemScopeMapping mapping = GetValueMapping();
    TZemDrawArgs args;
    args.m_canvas = &canvas;
    args.m_xMin = mapping.m_xMin;
    args.m_xMax = mapping.m_xMax;
    args.m_yMax = mapping.m_yMax;
    args.m_yMin = mapping.m_yMin;
    args.m_yOffset = mapping.m_yOffset;
    args.m_yScale = mapping.m_yScale;
    args.m_logarithmic = mapping.m_logarithmic;
    args.m_exporting = exporting;
    args.m_vertical = mapping.m_vertical;

    TZemScopeDataView* dataView = GetScopeDataView();
    const TZemRect& viewRect = mapping.m_viewRect;
    const TZemRect& dataRect = mapping.m_dataRect;
    // Empty rectangles never meet the region. In a whole frame, every non-empty rectangle does.
    auto meetsRegion = [&](const TZemRect& rect) {
        return !rect.IsEmpty() && (whole || region.intersects(QRect(rect.m_left, rect.m_top,
                                                                    rect.Width(), rect.Height())));
    };
    auto drawViews = [&](bool dataViewOnly) {
        for (const auto& view : m_views) {
            // `dataViewOnly` true draws just the data view, and false draws the other shown views.
            // A view outside the region gets `SkipView` instead of `DrawView`.
            if (!view->IsShown() || (view.get() == dataView) != dataViewOnly) {
                continue;
            }
            if (meetsRegion(view->GetRect())) {
                view->DrawView(args);
            } else {
                view->SkipView(args);
            }
        }
    };
    // Cursors, links and markers are drawn clipped to the data view; a frame without any sets
    // no clip (the painter allocates for one).
    const bool hasItems = GetCursors()->GetCount() > 0 || GetCursorLinks()->GetCount() > 0 ||
                          GetMarkerGroups()->GetCount() > 0 ||
                          (!exporting && dataView->GetHover().m_kind == hkChannel);
    auto clipToView = [&] {
        const QRect viewArea(viewRect.m_left, viewRect.m_top, viewRect.Width(), viewRect.Height());
        canvas.SetClipRegion(whole ? QRegion(viewArea) : region.intersected(viewArea));
    };
    // Selections go under the grid and the channels and are drawn only when cursor links exist.
    // Afterwards the clip returns to the frame's own clip.
    if (hasItems && GetCursorLinks()->GetCount() > 0 && meetsRegion(viewRect)) {
        clipToView();
        DrawSelections(canvas, mapping);
        if (whole) {
            canvas.ClearClip();
        } else {
            canvas.SetClipRegion(region);
        }
    }

    if (whole) {
        // A whole frame draws the grid and the channels first, unclipped, then repaints the
        // area around the data view and draws the other views there. The picture is the one a
        // clip to the data view gives, without the clip (which the painter allocates).
        drawViews(true);
        DrawChannels(canvas, args, dataRect);
        canvas.SetBrush(GetColor(), zbsSolid);
        // These four fills cover the strips above, below, left and right of the view rectangle,
        // wiping whatever the unclipped channels drew outside it before the other views draw
        // there.
        canvas.FillRect(0, 0, width, viewRect.m_top);
        canvas.FillRect(0, viewRect.m_bottom, width, height);
        canvas.FillRect(0, viewRect.m_top, viewRect.m_left, viewRect.m_bottom);
        canvas.FillRect(viewRect.m_right, viewRect.m_top, width, viewRect.m_bottom);
        drawViews(false);
    } else {
        // A partial frame draws every shown view in order, the data view included, and then the
        // channels clipped to the part of the region inside the view rectangle.
        for (const auto& view : m_views) {
            if (!view->IsShown()) {
                continue;
            }
            if (meetsRegion(view->GetRect())) {
                view->DrawView(args);
            } else {
                view->SkipView(args);
            }
        }
        canvas.SetClipRegion(region.intersected(
            QRect(viewRect.m_left, viewRect.m_top, viewRect.Width(), viewRect.Height())));
        if (meetsRegion(viewRect)) {
            DrawChannels(canvas, args, dataRect);
        }
    }
    // Hover is recomputed only after a fresh layout, and never for an exported picture.
    if (laidOut && !exporting) {
        // The channels' pixels are new: what lies under the pointer may have changed.
        dataView->UpdateHover();
    }
    for (const auto& view : m_views) {
        if (view->IsShown() && meetsRegion(view->GetRect())) {
            view->DrawOverlay(canvas);
        }
    }
    // Cursors and links go above the overlays, clipped to the data view. The hit point belongs to
    // the screen only.
    if (hasItems && meetsRegion(viewRect)) {
        clipToView();
        DrawCursors(canvas, mapping);
        DrawCursorLinks(canvas, mapping);
        if (!exporting) {
            DrawHitPoint(canvas);
        }
        canvas.ClearClip();
    }
    // The focus frame and the toolbar belong to the screen, never to an exported picture.
    if (!exporting) {
        if (HasFocus()) {
            // The clip is cleared so that the region does not cut the focus frame around the whole
            // display.
            canvas.ClearClip();
            canvas.FocusRect(0, 0, width, height);
        }
        DrawToolBar(canvas, region);
    }
}

void TZemScope::DrawChannels(TZemCanvas& canvas, const TZemDrawArgs& args,
                             const TZemRect& dataRect) {
    // The mapping is fetched only when some marker needs it. Each channel's markers are drawn
    // right after that channel, so the next channel's trace lies over them.
    const bool markers = GetMarkerGroups()->GetCount() > 0 || HasChannelMarkers();
    TZemScopeMapping mapping;
    if (markers) {
        mapping = GetValueMapping();
    }
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        m_channels->GetChannel(index)->Draw(canvas, args, dataRect, args.m_xMin, args.m_xMax);
        if (markers) {
            DrawMarkers(canvas, mapping, index);
        }
    }
}

bool TZemScope::HasChannelMarkers() const {
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        if (m_channels->GetChannel(index)->GetMarkers()->GetCount() > 0) {
            return true;
        }
    }
    return false;
}

void RegisterDisplayClasses() {
    // Registers the scope's class info, which carries its factory. The data view's class is not
    // registered here.
    RegisterVokClass(TZemScope::ClassInfo());
}
