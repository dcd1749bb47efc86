#pragma once

#include "display/ZemDataChart.h"
#include "display/ZemScopeChannel.h"

#include <atomic>
#include <memory>

class TZemScope;
class TZemDisplayCursorLink;

/// How the scope maps values to pixels for the current layout and visible ranges. "Along X" is
/// the direction of the X axis (across the view, or down it in a vertical scope), "along Y" the
/// other one. X values are in X axis units (samples, seconds or hertz).
struct TZemScopeMapping {
    TZemRect m_viewRect;
    /// The view's rectangle with its bottom one pixel higher: what channels are drawn into.
    TZemRect m_dataRect;
    double m_xMin = 0.0; ///< visible X range, widened by 1 each side when its ends are equal
    double m_xMax = 1.0;
    double m_yMax = 1.0; ///< visible Y range
    double m_yMin = 0.0;
    int m_yOffset = 0;
    double m_yScale = 1.0;
    bool m_logarithmic = false;
    bool m_vertical = false;

    int AlongX(int x, int y) const { return m_vertical ? y : x; }
    int AlongY(int x, int y) const { return m_vertical ? x : y; }
    /// The pixel along X of `x` (a zero range counts as 0.00001).
    int XPixel(double x) const;
    /// The X value at `pixel` along X.
    double XValue(int pixel) const;
    /// The pixel along Y of `y` (through the signed logarithm on a logarithmic axis).
    int YPixel(double y) const;
    double YValue(int pixel) const;
    /// The near and far edge pixels of the data rectangle along X and along Y.
    int XNear() const { return m_vertical ? m_dataRect.m_top : m_dataRect.m_left; }
    int XFar() const { return m_vertical ? m_dataRect.m_bottom - 1 : m_dataRect.m_right - 1; }
    int YNear() const { return m_vertical ? m_dataRect.m_left : m_dataRect.m_top; }
    int YFar() const { return m_vertical ? m_dataRect.m_right - 1 : m_dataRect.m_bottom - 1; }
};

namespace detail {
/// Where the measurement line of `link` crosses the view (`cross`, a pixel across the cursors'
/// direction) and the two cursor pixels it joins, clamped to the view, in begin-end order; false
/// when the link lacks a cursor. `betweenX` tells whether the cursors are X lines (the line then
/// runs along X). The hit test (`forHitTest`) measures the cross position over one pixel more.
bool ZemMeasurementGeometry(const TZemDisplayCursorLink& link, const TZemScopeMapping& mapping,
                            bool forHitTest, bool& betweenX, int& cross, int& first, int& second);
} // namespace detail

/// What the pointer is over in the plot: nothing, or the item at `m_index` of one kind.
enum TZemHoverKind : uint8_t { hkNone, hkCursor, hkCursorLink, hkMarkerGroup, hkChannel };
struct TZemHoverItem {
    TZemHoverKind m_kind = hkNone;
    int m_index = -1;
    friend bool operator==(const TZemHoverItem&, const TZemHoverItem&) = default;
};

/// The plot area of a chart: the grid under the channels, the pointer's hover state (the item
/// under the pointer, the hit sample of a hovered channel), cursor and measurement-line drags and
/// the zoom rectangle. Items are remembered by index, so removing one never leaves a dangling
/// pointer (the hover is recomputed at the next pointer move or layout). GUI thread only.
/// Published: `GridColor` (0x008000), `ZeroGridColor` (white).
class TZemScopeDataView : public TZemDisplayView {
  public:
    explicit TZemScopeDataView(TZemDataChart* chart);
    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    TVokColor GetGridColor() const { return m_gridColor; }
    void SetGridColor(TVokColor value);
    TVokColor GetZeroGridColor() const { return m_zeroGridColor; }
    void SetZeroGridColor(TVokColor value);

    void GetPreferredSize(int& width, int& height) const override {
        width = -1;
        height = -1;
    }
    TZemViewAlignment GetAlignment() const override { return zvaClient; }
    /// Draws the grid: a line at every major tick of both axes, the zero line in `ZeroGridColor`.
    void DrawView(const TZemDrawArgs& args) override;
    /// The zoom rectangle while one is dragged with `Zooming.MouseZoom`.
    void DrawOverlay(TZemCanvas& canvas) override;

    void MouseMove(TZemShiftState shift, int x, int y) override;
    void MouseDown(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                   int y) override;
    void MouseUp(TZemMouseButton button, TZemShiftState shift, bool inside, int x, int y) override;
    void DisplayMouseEntered() override;
    void DisplayMouseLeft() override;

    /// Recomputes the item under the pointer, raising `OnOverChannel` / `OnLeaveChannel`;
    /// answers whether the hovered item or marker changed.
    bool UpdateHover();

    // --- State, for drawing and the legend ----------------------------------------------------
    int GetPointerX() const { return m_pointerX; }
    int GetPointerY() const { return m_pointerY; }
    const TZemHoverItem& GetHover() const { return m_hover; }
    bool IsHovered(TZemHoverKind kind, int index) const {
        return m_hover.m_kind == kind && m_hover.m_index == index;
    }
    /// The hovered marker (channel and marker index), or (−1, −1).
    int GetHoverMarkerChannel() const { return m_hoverMarkerChannel; }
    int GetHoverMarker() const { return m_hoverMarker; }
    /// The channel picked by the pointer over its legend button, or −1.
    int GetLegendChannel() const { return m_legendChannel; }
    void SetLegendChannel(int index);
    bool IsZoomDragging() const { return m_zoomDragging; }
    bool IsItemDragging() const { return m_itemDragging; }
    /// The cursor being dragged (−1: none) and which of its lines: the one at X, the one at Y.
    int GetDragCursor() const { return m_dragCursor; }
    bool DragsXLine() const { return m_dragXLine; }
    bool DragsYLine() const { return m_dragYLine; }
    /// The cursor link whose measurement line is being dragged, or −1.
    int GetDragLink() const { return m_dragLink; }
    /// The hovered channel's hit sample: its pixel and its X (axis units) and Y values.
    int GetHitPixelX() const { return m_hitPixelX; }
    int GetHitPixelY() const { return m_hitPixelY; }
    double GetHitX() const { return m_hitX; }
    double GetHitY() const { return m_hitY; }

  private:
    TZemScope* Scope() const;
    void ForgetPointer();
    void BeginItemDrag();
    /// Ends a cursor or measurement-line drag at the pointer, raising the position events.
    void FinishItemDrag(TZemMouseButton button, TZemShiftState shift, int x, int y);
    void FinishZoomRectangle(int x, int y);
    void SetHoverFlags(const TZemHoverItem& item, bool value);

    TZemDataChart* m_chart;
    TVokColor m_gridColor = 0x008000;
    TVokColor m_zeroGridColor = 0xFFFFFF;
    int m_pointerX = -1000;
    int m_pointerY = -1000;
    bool m_zoomDragging = false;
    int m_startX = 0;
    int m_startY = 0;
    bool m_itemDragging = false;
    int m_dragCursor = -1;
    bool m_dragXLine = false;
    bool m_dragYLine = false;
    int m_dragLink = -1;
    TZemHoverItem m_hover;
    int m_hoverMarkerChannel = -1;
    int m_hoverMarker = -1;
    int m_legendChannel = -1;
    int m_hitPixelX = 0;
    int m_hitPixelY = 0;
    double m_hitX = 0.0;
    double m_hitY = 0.0;
};

/// The oscilloscope and spectrum display: a chart whose channels are scope channels.
///
/// Threads: producer threads reach the scope only through channel pins: they store incoming
/// data, set atomic flags (`RequestAutoScaleReset`, the layout-needed flag) and request a
/// repaint from any thread. The refresh tick on the GUI thread applies everything.
///
/// Published: `Channels`, `Cursors`, `CursorLinks`, `MarkerGroups`, `Vertical` (false),
/// `SizeLimit` (0: no history), `_Channels` (ignored). A new scope holds one channel.
class TZemScope : public TZemDataChart {
  public:
    explicit TZemScope(TVokComponent* owner);
    ~TZemScope() override;

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    TZemScopeChannels* GetChannels() const { return m_channels.get(); }
    TZemDisplayCollection* GetChannelCollection() const override;
    int GetChannelCount() const override;
    TZemDisplayChannel* GetChannel(int index) const override;
    TZemScopeChannel* GetScopeChannel(int index) const { return m_channels->GetChannel(index); }

    bool GetVertical() const { return m_vertical; }
    void SetVertical(bool value);
    bool IsVertical() const override { return m_vertical; }
    bool IsVerticalReversed() const override;
    /// Read by producer threads.
    uint32_t GetSizeLimit() const { return m_sizeLimit.load(std::memory_order_acquire); }
    /// A lower non-zero limit cuts every channel's longer incoming data to its first samples.
    void SetSizeLimit(uint32_t value);

    // --- Chart operations ----------------------------------------------------------------------
    bool HasSpectrumChannel() override;
    bool HasIntensityChannel() override;
    double GetSampleRate() override;
    double GetDataXMin() override;
    double GetDataXMax() override;
    void InvalidateScales() override;
    void ResetAutoScale() override;
    bool GetVisibleYRange(int64_t first, int64_t last, double& minimum, double& maximum) override;
    bool HasVisibleData() override;
    bool CheckNewData() override;
    void Render(TZemCanvas& canvas, const QRegion& region, bool exporting) override;
    std::string GetPrintTitle() const override { return m_printTitle; }
    void InvalidateLayout() override;
    void RedrawDisplay() override;

    /// Producer threads: a start (`start`) or stop arrived; the GUI thread empties the autoscale
    /// history (and, for a start, drops the scale caches) at the next refresh.
    void RequestAutoScaleReset(bool start);
    /// Set while an `OnChannelDraw` handler runs: property changes then schedule no repaint.
    void SetSuppressInvalidate(bool value) { m_suppressInvalidate = value; }
    /// Whether `channel` is drawn highlighted (hovered, or hovered in the legend).
    bool IsChannelHighlighted(const TZemDisplayChannel* channel) const;
    TVokColor GetChannelHighlightColor() const;

    // --- Pointer ------------------------------------------------------------------------------
    /// The value mapping of the current layout and visible ranges.
    TZemScopeMapping GetValueMapping();
    /// The factor that turns a channel's sample X (an index) into X axis units.
    double GetXUnitFactor();
    /// The channel hit test at (x, y): visible channels with data from the last to the first,
    /// the smallest distance wins (ties keep the later channel); false without a hit. On a hit,
    /// `value` is the hit X (axis units) and Y, `pixelX`/`pixelY` the hit pixel.
    bool HitTestChannels(int x, int y, int& channelIndex, TZemChannelHit& hit,
                         TZemRealPoint& value);
    bool SnapCursorX(double& x) override;
    bool SnapCursorY(double& y) override;
    /// Recomputes the item under the pointer and repaints.
    void UpdateHover();
    double ZoomPointerFraction(bool alongX, int x, int y) override;

  protected:
    void Loaded() override;

  private:
    /// Applies what producer threads recorded (autoscale reset, scale caches).
    void ApplyRequests();
    void DrawChannels(TZemCanvas& canvas, const TZemDrawArgs& args, const TZemRect& dataRect);
    bool HasChannelMarkers() const;
    /// The channel markers of visible groups (after each channel, under the cursors).
    void DrawMarkers(TZemCanvas& canvas, const TZemScopeMapping& mapping, int channelIndex);
    /// Cursor-link selections, under everything else.
    void DrawSelections(TZemCanvas& canvas, const TZemScopeMapping& mapping);
    /// Cursors with their channel links, then the links' measurement lines.
    void DrawCursors(TZemCanvas& canvas, const TZemScopeMapping& mapping);
    void DrawCursorLinks(TZemCanvas& canvas, const TZemScopeMapping& mapping);
    /// The hovered channel's hit point and label.
    void DrawHitPoint(TZemCanvas& canvas);
    /// The X range of the channels that hold data, each read under its display lock.
    bool GetChannelsXRange(double& minimum, double& maximum);

    std::unique_ptr<TZemScopeChannels> m_channels;
    bool m_vertical = false;
    std::atomic<uint32_t> m_sizeLimit{0};
    std::atomic<bool> m_autoScaleResetRequested{false};
    std::atomic<bool> m_scalesResetRequested{false};
    bool m_suppressInvalidate = false;
    // Caches of the GUI thread, dropped by `InvalidateScales`.
    bool m_kindValid = false;
    bool m_spectrum = false;
    bool m_intensity = false;
    bool m_sampleRateValid = false;
    double m_sampleRate = 10000.0;
    std::string m_printTitle = "Unknown";
};

/// Registers the display classes the form reader creates by name (`TZemScope`). Idempotent;
/// call once at start-up after the pin framework is initialised.
void RegisterDisplayClasses();
