/*
 * Implements plotting channels for a scope display, from the producer's input pin to pixels on the
 * canvas. A producer calls into the channel's pin, and HandlePinOperation stores the buffers or
 * single values under m_incomingLock in m_incomingX/m_incomingY, keeping them within the scope's
 * size limit, then raises m_newData. On the GUI thread, MoveIncomingData copies that data into the
 * display vectors, Draw turns them into pixel arrays through ComputeXPixels and ComputeYPixels,
 * and DrawPass renders them as a line, bars or points. HitTest then reuses the pixel arrays,
 * bounding box and bar rectangles left by the last Draw. The base channel holds colour, width and
 * cursor links, the points object passes its changes on to its channel, and the collection gives
 * each new channel a palette colour.
 */
#include "display/ZemScopeChannel.h"

#include "buffers/ZemSimpleDataBuffer.h"
#include "buffers/ZemVokOperations.h"
#include "display/ZemCanvas.h"
#include "display/ZemItemDrawing.h"
#include "display/ZemScope.h"
#include "display/ZemScopeAxes.h"
#include "display/ZemScopeItems.h"
#include "dsp/VecPrimitives.h"
#include "pins/VokFiler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

/// The palette new channels take their colour from (the entry used by the fewest channels, the
/// earlier entry winning ties). 0xFFFF00 is listed twice, so it is chosen twice as often.
constexpr std::array<TVokColor, 14> kChannelPalette = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xF0FBFF, 0x008080,
    0xFFFFFF, 0xC0C0C0, 0x800080, 0xFF00FF, 0xFFFF00, 0x808000, 0x800000,
};

} // namespace

// --- TZemDisplayChannel ------------------------------------------------------------------------

const TVokClassInfo& TZemDisplayChannel::ClassInfo() {
    using T = TZemDisplayChannel;
    // Built once, on the first call, as a function-local static. It adds Color (default 0x0000FF)
    // and Width (default 1) to the properties inherited from the optional display collection item.
    static const TVokClassInfo info(
        "TZemDisplayChannel", &TZemOptionalDisplayCollectionItem::ClassInfo(), nullptr,
        {
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0x0000FF),
            TVokProp::Integer("Width", &T::GetWidth, &T::SetWidth, 1),
        });
    return info;
}

TZemDisplayChannel::TZemDisplayChannel(TVokExtCollection* collection)
    : TZemOptionalDisplayCollectionItem(collection) {
}

// The chart is notified only when the display is a TZemDataChart and at least one link is still
// registered, so a channel with no links is torn down silently.
TZemDisplayChannel::~TZemDisplayChannel() {
    // Cursor links that point here go with the channel.
    TZemDataChart* chart = GetChart();
    if (chart != nullptr && !m_links.empty()) {
        ZemChannelDestroyed(chart, this);
    }
}

TZemDataChart* TZemDisplayChannel::GetChart() const {
    // Yields null when the channel has no display or the display is not a data chart, so every
    // caller must check the result.
    return dynamic_cast<TZemDataChart*>(GetDisplay());
}

void TZemDisplayChannel::SetColor(TVokColor value) {
    // Setting the current colour again is a no-op. A real change invalidates the layout only when
    // the channel is attached to a display.
    if (value != m_color) {
        m_color = value;
        if (TZemDataDisplay* display = GetDisplay()) {
            display->InvalidateLayout();
        }
    }
}

void TZemDisplayChannel::SetWidth(int32_t value) {
    // The width is kept within 1..2000, so 0 becomes 1 and 5000 becomes 2000. The clamped value is
    // what gets compared, so repeating an out-of-range value does not invalidate again.
    value = std::clamp(value, 1, 2000);
    if (value != m_width) {
        m_width = value;
        if (TZemDataDisplay* display = GetDisplay()) {
            display->InvalidateLayout();
        }
    }
}

void TZemDisplayChannel::RegisterLink(TZemDisplayChannelLink* link) {
    // A link registered twice is stored only once, so the list holds each link at most one time.
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) {
        m_links.push_back(link);
    }
}

void TZemDisplayChannel::UnregisterLink(TZemDisplayChannelLink* link) {
    // Removes every copy of the link. Unregistering a link that was never registered changes
    // nothing.
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// --- TZemScopePoints ---------------------------------------------------------------------------

const TVokClassInfo& TZemScopePoints::ClassInfo() {
    using T = TZemScopePoints;
    // Points are hidden by default, drawn as 3-pixel circles and coloured like their channel.
    static const TVokClassInfo info(
        "TZemScopePoints", nullptr, nullptr,
        {
            TVokProp::Bool("Visible", &T::GetVisible, &T::SetVisible, false),
            TVokProp::Enum("Shape",
                           {"psCircle", "psSquare", "psDiamond", "psPlus", "psCross", "psStar"},
                           &T::GetShape, &T::SetShape, psCircle),
            TVokProp::Integer("Size", &T::GetSize, &T::SetSize, 3),
            TVokProp::Object("Brush", &T::GetBrush),
            TVokProp::Object("Pen", &T::GetPen),
            TVokProp::Bool("UseChannelColor", &T::GetUseChannelColor, &T::SetUseChannelColor, true),
        });
    return info;
}

// The brush and pen start red. Their change callbacks go through Changed, so editing the pen or
// brush redraws the channel just as the property setters do.
TZemScopePoints::TZemScopePoints(TZemScopeChannel* channel)
    : m_channel(channel), m_brush(std::make_unique<TVokBrush>(kVokClRed)),
      m_pen(std::make_unique<TVokPen>(kVokClRed)) {
    m_brush->SetOnChange([this] { Changed(); });
    m_pen->SetOnChange([this] { Changed(); });
}

void TZemScopePoints::DefineProperties(TVokFiler& filer) {
    // The older single "Color" entry: (pen colour, brush colour); read, never written.
    filer.DefineProperty(
        "Color",
        [this](TVokReader& reader) {
            // The legacy entry is read as a two-integer list: the first integer is the pen colour
            // and the second the brush colour.
            reader.ReadListBegin();
            m_pen->SetColor(static_cast<TVokColor>(reader.ReadInteger()));
            m_brush->SetColor(static_cast<TVokColor>(reader.ReadInteger()));
            reader.ReadListEnd();
        },
        nullptr, false);
}

void TZemScopePoints::Changed() {
    // Every change to the points ends up here and is reported as a change of the owning channel.
    // m_channel is the channel that was passed to the constructor.
    m_channel->ItemChanged();
}

void TZemScopePoints::SetVisible(bool value) {
    if (value != m_visible) {
        m_visible = value;
        Changed();
    }
}

void TZemScopePoints::SetShape(TZemScopePointsShape value) {
    if (value != m_shape) {
        m_shape = value;
        Changed();
    }
}

void TZemScopePoints::SetSize(uint32_t value) {
    // Sizes are capped at 100000. DrawPoints applies the same cap again before converting to int.
    value = std::min<uint32_t>(value, 100000);
    if (value != m_size) {
        m_size = value;
        Changed();
    }
}

void TZemScopePoints::SetUseChannelColor(bool value) {
    if (value != m_useChannelColor) {
        m_useChannelColor = value;
        Changed();
    }
}

// --- TZemScopeChannel: construction and properties -------------------------------------------

const TVokClassInfo& TZemScopeChannel::ClassInfo() {
    using T = TZemScopeChannel;
    // Registers the input pin, the drawing modes (line and zero shading by default), the points,
    // the markers and the two drawing events on top of the display channel's properties.
    static const TVokClassInfo info(
        "TZemScopeChannel", &TZemDisplayChannel::ClassInfo(), nullptr,
        {
            TVokProp::Object("InputPin", &T::GetInputPin),
            TVokProp::Enum("ChannelMode", {"cmLine", "cmBar", "cmPoint"}, &T::GetChannelMode,
                           &T::SetChannelMode, cmLine),
            TVokProp::Enum("ShadeMode", {"csmZero", "csmTop", "csmBottom"}, &T::GetShadeMode,
                           &T::SetShadeMode, csmZero),
            TVokProp::Object("Points", &T::GetPoints),
            TVokProp::Collection("Markers", &T::GetMarkers),
            TVokProp::Event("OnSampleDraw", &T::GetOnSampleDraw, &T::SetOnSampleDraw),
            TVokProp::Event("OnChannelDraw", &T::GetOnChannelDraw, &T::SetOnChannelDraw),
        });
    return info;
}

TZemScopeChannel::TZemScopeChannel(TVokExtCollection* collection)
    : TZemDisplayChannel(collection), m_points(std::make_unique<TZemScopePoints>(this)),
      m_markers(std::make_unique<TZemScopeChannelMarkers>(this)) {
    // The channel can only live inside a scope's channel list. Otherwise it throws, after the
    // points and markers have already been built by the initialisers.
    TZemScope* scope = GetScope();
    if (scope == nullptr) {
        throw std::logic_error("A scope channel must be created in a scope's channel list");
    }
    // The pin's handler is HandlePinOperation, bound to this channel, so every operation a
    // producer sends arrives there.
    m_inputPin = MakePin<TZemVokComboRealIntSinkPin>(
        scope, TZemPinHandler::Of<&TZemScopeChannel::HandlePinOperation>(this));
    TVokPinList* pins = scope->GetInputPins();
    // The name is taken from the number of pins already listed: a scope with two pins names the
    // new channel "Channel2".
    const std::string name = "Channel" + std::to_string(pins->GetEntryCount());
    pins->AddNamed(m_inputPin.get(), name);
    // Calls the base SetName directly, because AddNamed has already given the pin its name and the
    // override would only repeat that.
    TZemDisplayCollectionItem::SetName(name);
}

TZemScopeChannel::~TZemScopeChannel() {
    TZemScope* scope = GetScope();
    // No producer may reach the channel once its pin is gone: disconnect first.
    if (m_inputPin != nullptr) {
        // The pin is removed from the scope's list and a new layout requested only while the
        // channel is still attached to a scope. The pin object itself is released last.
        m_inputPin->Disconnect();
        if (scope != nullptr) {
            scope->GetInputPins()->Remove(m_inputPin.get());
            scope->SetLayoutNeeded();
        }
        m_inputPin.reset();
    }
}

TZemScope* TZemScopeChannel::GetScope() const {
    return dynamic_cast<TZemScope*>(GetDisplay());
}

void TZemScopeChannel::SetName(const std::string& name) {
    // Keeps the pin list's display name in step with the item name. If the pin is not in the list
    // (index -1), only the item name changes.
    TZemDisplayCollectionItem::SetName(name);
    TZemScope* scope = GetScope();
    if (scope != nullptr && m_inputPin != nullptr) {
        TVokPinList* pins = scope->GetInputPins();
        const int index = pins->IndexOf(m_inputPin.get());
        if (index >= 0) {
            pins->SetPinDisplayName(index, name);
        }
    }
}

void TZemScopeChannel::SetChannelMode(TZemScopeChannelMode value) {
    // Both mode setters ignore an unchanged value and otherwise report the change through
    // ItemChanged.
    if (value != m_channelMode) {
        m_channelMode = value;
        ItemChanged();
    }
}

void TZemScopeChannel::SetShadeMode(TZemChannelShadeMode value) {
    if (value != m_shadeMode) {
        m_shadeMode = value;
        ItemChanged();
    }
}

// --- Producer side ---------------------------------------------------------------------------

TVokNotifyResults TZemScopeChannel::HandlePinOperation(TVokBasicPin* /*pin*/,
                                                       const TVokGuid& /*typeId*/,
                                                       TVokNotifyFlags /*flags*/,
                                                       TVokNotifyOperation* operation) {
    // Runs on the producer's side and returns an empty result on every path. While the channel is
    // not in a scope, every operation is ignored.
    TZemScope* scope = GetScope();
    if (scope == nullptr) {
        return {};
    }
    if (auto* supplied = OperationAs<TVokSuppliedBufferOperation>(operation)) {
        IZemDataBuffer* buffer = supplied->GetBuffer();
        // Real buffers are stored straight from their read pointer. Integer buffers are first
        // widened to doubles, and buffers of any other type are dropped.
        if (const auto* real = BufferCast<TZemRealBuffer>(buffer)) {
            StoreSamples(real->GetReadPointer(), real->GetSize());
        } else if (const auto* integer = BufferCast<TZemIntegerBuffer>(buffer)) {
            // Exact conversion into a per-thread scratch vector, reused buffer after buffer.
            thread_local std::vector<double> s_converted;
            const int32_t* values = integer->GetReadPointer();
            // assign reuses the vector's capacity, so integer buffers of a steady size cause no
            // reallocation after the first one.
            s_converted.assign(values, values + integer->GetSize());
            StoreSamples(s_converted.data(), s_converted.size());
        }
    } else if (auto* single = OperationAs<TVokSuppliedSingleOperation>(operation)) {
        // Single, real and integer single values all go through StoreValue, which adds one sample.
        StoreValue(single->GetValue());
    } else if (auto* real = OperationAs<TVokSuppliedRealOperation>(operation)) {
        StoreValue(real->GetValue());
    } else if (auto* integer = OperationAs<TVokSuppliedIntegerOperation>(operation)) {
        StoreValue(integer->GetValue());
    } else if (auto* start = OperationAs<TVokStartOperation>(operation)) {
        // A start operation falls back to 10000 when no rate can be taken from it.
        const double rate = ZemStartSampleRate(*start, 10000.0);
        {
            std::lock_guard<std::mutex> guard(m_incomingLock);
            m_pendingStart = true;
            // A rate that is zero, negative, NaN or infinite is replaced by 10000. The rate and
            // the spectrum flag are only staged here; MoveIncomingData applies them together with
            // the emptied data, so the display never pairs the old samples with the new rate.
            m_pendingRate = rate > 0.0 && std::isfinite(rate) ? rate : 10000.0;
            m_pendingSpectrum = OperationAs<TVokStartSpectrumOperation>(operation) != nullptr;
            m_incomingX.clear();
            m_incomingY.clear();
        }
        // Raised even though no samples arrived, so the GUI picks up both the cleared data and the
        // pending start.
        m_newData.store(true, std::memory_order_release);
        // A start asks for an auto-scale reset with true and a stop with false. Both then
        // invalidate through the any-thread path, because this runs on the producer's thread.
        scope->RequestAutoScaleReset(true);
        scope->InvalidateFromAnyThread();
    } else if (OperationAs<TVokStopOperation>(operation) != nullptr) {
        scope->RequestAutoScaleReset(false);
        scope->InvalidateFromAnyThread();
    }
    return {};
}

void TZemScopeChannel::StoreSamples(const double* samples, size_t count) {
    TZemScope* scope = GetScope();
    // A size limit of 0, or having no scope, means unlimited. In that case every buffer replaces
    // the previous one instead of adding to it.
    const size_t limit = scope != nullptr ? scope->GetSizeLimit() : 0;
    {
        std::lock_guard<std::mutex> guard(m_incomingLock);
        // When a buffer fills the limit exactly, it replaces the data. When it is larger, only its
        // newest samples are kept: with a limit of 1000 and 1500 samples, samples 500..1499
        // remain.
        if (limit == 0 || count == limit) {
            m_incomingY.assign(samples, samples + count);
        } else if (count > limit) {
            m_incomingY.assign(samples + (count - limit), samples + count);
        } else {
            // Append: the newest old samples fill the front, the new ones the end.
            const size_t old = m_incomingY.size();
            // With a limit of 1000, 900 old samples and 300 new ones: total is 1000 and keep is
            // 700, so the 200 oldest samples are erased and then 300 appended. With 500 old
            // samples, total is 800 and nothing is erased. With more old samples than the limit
            // (1200), keep is 700 and 500 are erased.
            const size_t total = old >= limit ? limit : std::min(limit, old + count);
            const size_t keep = total - count;
            if (keep < old) {
                m_incomingY.erase(m_incomingY.begin(),
                                  m_incomingY.begin() + static_cast<ptrdiff_t>(old - keep));
            }
            m_incomingY.insert(m_incomingY.end(), samples, samples + count);
        }
        // X always holds sample indices 0..total-1. The indices are rebuilt when the size changes,
        // or when the last index is not total-1, as happens after StoreValue has slid them to, for
        // example, 5..1004.
        const size_t total = m_incomingY.size();
        if (m_incomingX.size() != total) {
            m_incomingX.resize(total);
            for (size_t i = 0; i < total; ++i) {
                m_incomingX[i] = static_cast<double>(i);
            }
        } else if (total > 0 && m_incomingX[total - 1] != static_cast<double>(total - 1)) {
            for (size_t i = 0; i < total; ++i) {
                m_incomingX[i] = static_cast<double>(i);
            }
        }
    }
    m_newData.store(true, std::memory_order_release);
}

void TZemScopeChannel::StoreValue(double value) {
    TZemScope* scope = GetScope();
    // Values are added one at a time, each with an X one past the previous X; the first value gets
    // X 0.
    const size_t limit = scope != nullptr ? scope->GetSizeLimit() : 0;
    {
        std::lock_guard<std::mutex> guard(m_incomingLock);
        // Once the window is full, both vectors rotate left by one, so the oldest slot moves to
        // the end and is overwritten. With a limit of 3 and X [0,1,2], the rotation gives [1,2,0]
        // and the last entry becomes 2+1, giving [1,2,3]. X keeps counting, so the axis scrolls.
        const bool slide = limit != 0 && m_incomingX.size() >= limit;
        if (slide) {
            std::rotate(m_incomingX.begin(), m_incomingX.begin() + 1, m_incomingX.end());
            std::rotate(m_incomingY.begin(), m_incomingY.begin() + 1, m_incomingY.end());
        } else {
            m_incomingX.push_back(0.0);
            m_incomingY.push_back(0.0);
        }
        const size_t count = m_incomingX.size();
        m_incomingX[count - 1] = count < 2 ? 0.0 : m_incomingX[count - 2] + 1.0;
        m_incomingY[m_incomingY.size() - 1] = value;
    }
    m_newData.store(true, std::memory_order_release);
    if (scope != nullptr) {
        // The layout request comes after the lock has been released, so the scope is never called
        // while m_incomingLock is held.
        scope->SetLayoutNeeded();
    }
}

// --- GUI side ----------------------------------------------------------------------------------

bool TZemScopeChannel::MoveIncomingData() {
    // Runs on the GUI thread. When nothing has arrived, it returns without taking either lock.
    if (!m_newData.load(std::memory_order_acquire)) {
        return false;
    }
    {
        // Takes the incoming lock before the display lock. Any code that holds both locks must
        // take them in this same order.
        std::lock_guard<std::mutex> incoming(m_incomingLock);
        std::lock_guard<std::mutex> display(m_displayLock);
        // A staged start is applied exactly when its data is copied. It also turns intensity off.
        if (m_pendingStart) {
            m_pendingStart = false;
            m_sampleRate = m_pendingRate;
            m_spectrum = m_pendingSpectrum;
            m_intensity = false;
        }
        // Copies rather than swaps, because StoreSamples in append mode needs the previous samples
        // still held in the incoming vectors.
        m_displayX.assign(m_incomingX.begin(), m_incomingX.end());
        m_displayY.assign(m_incomingY.begin(), m_incomingY.end());
        // The flag is cleared while the incoming lock is held, so a store made before the copy is
        // never lost. A store that finishes just after it only causes one more copy.
        m_newData.store(false, std::memory_order_release);
    }
    // Draw returns early on empty data and would leave the old pixels behind. Clearing them here
    // stops HitTest from finding samples that no longer exist.
    if (m_displayY.empty()) {
        m_pixelX.clear();
        m_pixelY.clear();
    }
    // Tells the OnChannelDraw handler that the data changed since the last draw. Draw clears the
    // flag after a successful handler call.
    m_displayChanged = true;
    return true;
}

// Trims the staged data to its first limit entries, keeping the oldest ones. StoreSamples, in
// contrast, keeps the newest.
void TZemScopeChannel::CutIncoming(size_t limit) {
    std::lock_guard<std::mutex> guard(m_incomingLock);
    if (m_incomingY.size() > limit) {
        m_incomingY.resize(limit);
    }
    if (m_incomingX.size() > limit) {
        m_incomingX.resize(limit);
    }
}

bool TZemScopeChannel::GetXRange(double& minimum, double& maximum) {
    // Reads the GUI copy under the display lock. It returns false, and leaves both outputs
    // untouched, when there is no data.
    std::lock_guard<std::mutex> guard(m_displayLock);
    if (m_displayX.empty()) {
        return false;
    }
    const auto [low, high] = std::minmax_element(m_displayX.begin(), m_displayX.end());
    minimum = *low;
    maximum = *high;
    return true;
}

// --- Drawing -----------------------------------------------------------------------------------

void TZemScopeChannel::ComputeXPixels(const TZemRect& dataRect, double xMin, double xMax) {
    // Along the X direction, the span is the data area's height in a vertical scope and its width
    // otherwise.
    TZemScope* scope = GetScope();
    const bool vertical = scope->IsVertical();
    const int span =
        vertical ? dataRect.m_bottom - dataRect.m_top : dataRect.m_right - dataRect.m_left;
    const int origin = vertical ? dataRect.m_top : dataRect.m_left;
    const size_t count = m_displayY.size();
    double dataMin = 0.0;
    double dataMax = 0.0;
    if (!m_displayX.empty()) {
        const auto [low, high] = std::minmax_element(m_displayX.begin(), m_displayX.end());
        dataMin = *low;
        dataMax = *high;
    }
    const TPixelKey key{count, span, origin, dataMin, dataMax, xMin, xMax};
    // The pixels are recomputed only when the sample count, the geometry, the data's X range or
    // the axis range has changed, and the cached array still matches the sample count.
    if (key == m_pixelKey && m_xValuePixels.size() == count) {
        return;
    }
    scope->InvalidateAxisValues();
    double low = xMin;
    double high = xMax;
    // A zero-width axis range is widened by one on each side, so 5..5 becomes 4..6.
    if (low == high) {
        low -= 1.0;
        high += 1.0;
    }
    double range = high - low;
    // Widening by one can still leave a zero range for very large bounds, and infinite bounds give
    // a non-finite one. In both cases 1 is used instead.
    if (range == 0.0 || !std::isfinite(range)) {
        range = 1.0;
    }
    // Sample indices become axis units (seconds, hertz or samples) by the ratio of the axis's
    // unit range to the chart's data range.
    const double unit = scope->GetXUnitFactor();
    // Only samples that have both an X and a Y value get X pixels.
    const size_t xCount = std::min(count, m_displayX.size());
    m_unitX.resize(xCount);
    VecMulConst64f(m_displayX.data(), unit, m_unitX.data(), static_cast<int32_t>(xCount));
    // pixel = origin + round(v·(span−1)/range) − round((span−1)·low/range). With span 101, axis
    // 0..10 and origin 20: value 2.5 lands at 45 and value 10 at 120, which is the last pixel of
    // the span.
    const double pixelsPerUnit = (span - 1) / range;
    const int64_t base = static_cast<int64_t>(origin) - ZemRound((span - 1) * low / range);
    m_xValuePixels.resize(xCount);
    for (size_t i = 0; i < xCount; ++i) {
        m_xValuePixels[i] = ZemClampPixel(ZemRound(m_unitX[i] * pixelsPerUnit) + base);
    }
    m_pixelKey = key;
}

void TZemScopeChannel::ComputeYPixels(const TZemDrawArgs& args, const TZemRect& dataRect) {
    // m_work must already hold the Y values, which Draw copies in. The values are scaled in place:
    // after the signed log when the axis is logarithmic, otherwise by a plain multiply.
    const size_t count = m_work.size();
    const double scale = args.m_yScale;
    if (args.m_logarithmic) {
        for (size_t i = 0; i < count; ++i) {
            m_work[i] = scale * ZemSignedLog(m_work[i]);
        }
    } else if (scale > 1.0) {
        // Values near the limit of doubles stay unscaled instead of overflowing to infinity.
        for (size_t i = 0; i < count; ++i) {
            if (std::fabs(m_work[i]) < 1.7e308) {
                m_work[i] *= scale;
            }
        }
    } else {
        VecMulConst64f(m_work.data(), scale, m_work.data(), static_cast<int32_t>(count));
    }
    m_workSingle.resize(count);
    m_yValuePixels.resize(count);
    // The values go to single precision and then to 32-bit integers, rounded to nearest.
    VecConvert64fTo32f(m_work.data(), m_workSingle.data(), static_cast<int32_t>(count));
    VecConvert32fTo32s(m_workSingle.data(), m_yValuePixels.data(), static_cast<int32_t>(count),
                       rmNearest, 0);
    // Larger values move towards the top, or towards the left in a vertical scope. With a bottom
    // edge of 300, an offset of 50 and a scaled value of 100, the pixel row is 250 − 100 = 150.
    const int64_t base = GetScope()->IsVertical()
                             ? static_cast<int64_t>(dataRect.m_right) - args.m_yOffset - 1
                             : static_cast<int64_t>(dataRect.m_bottom) - args.m_yOffset;
    for (size_t i = 0; i < count; ++i) {
        m_yValuePixels[i] = ZemClampPixel(base - m_yValuePixels[i]);
    }
}

void TZemScopeChannel::Draw(TZemCanvas& canvas, const TZemDrawArgs& args, const TZemRect& dataRect,
                            double xMin, double xMax) {
    // An invisible channel, or one without data, draws nothing and keeps its old pixel arrays.
    if (!GetVisible() || m_displayY.empty()) {
        return;
    }
    TZemScope* scope = GetScope();
    try {
        // The handler receives the raw display values and the changed flag. Invalidation
        // suppression is turned off again both after a normal return and before rethrowing.
        if (m_onChannelDraw) {
            scope->SetSuppressInvalidate(true);
            try {
                m_onChannelDraw(scope, GetIndex(), m_displayY.data(),
                                static_cast<int>(m_displayY.size()), m_displayChanged);
            } catch (...) {
                scope->SetSuppressInvalidate(false);
                throw;
            }
            // Cleared only after the handler has returned normally, so after a throw the next draw
            // still reports the data as changed.
            m_displayChanged = false;
            scope->SetSuppressInvalidate(false);
        }
        ComputeXPixels(dataRect, xMin, xMax);
        // ComputeYPixels scales m_work in place, so the display values stay raw for the handlers
        // and the hit reports.
        m_work.assign(m_displayY.begin(), m_displayY.end());
        ComputeYPixels(args, dataRect);
        // A vertical scope swaps the pixel roles: the X-axis pixel becomes the row and the Y-value
        // pixel becomes the column.
        const size_t count = std::min(m_xValuePixels.size(), m_yValuePixels.size());
        const bool vertical = args.m_vertical;
        m_pixelX.resize(count);
        m_pixelY.resize(count);
        for (size_t i = 0; i < count; ++i) {
            m_pixelX[i] = vertical ? m_yValuePixels[i] : m_xValuePixels[i];
            m_pixelY[i] = vertical ? m_xValuePixels[i] : m_yValuePixels[i];
        }
        // The bounding box gives HitTest a quick rejection test. It keeps its previous value when
        // no pixels were produced.
        if (count > 0) {
            const auto [left, right] = std::minmax_element(m_pixelX.begin(), m_pixelX.end());
            const auto [top, bottom] = std::minmax_element(m_pixelY.begin(), m_pixelY.end());
            m_boxLeft = *left;
            m_boxRight = *right;
            m_boxTop = *top;
            m_boxBottom = *bottom;
        }
        // The highlighted pass is drawn first, 2 pixels wider and in the highlight colour, and the
        // normal pass goes on top, so the highlight shows as an outline.
        if (scope->IsChannelHighlighted(this)) {
            DrawPass(canvas, args, dataRect, true);
        }
        DrawPass(canvas, args, dataRect, false);
    } catch (...) {
        // A failing draw of one channel leaves the rest of the picture intact.
    }
    // Runs after a caught failure as well, so the next drawing never inherits a wide pen.
    canvas.SetPenWidth(1);
}

void TZemScopeChannel::DrawPass(TZemCanvas& canvas, const TZemDrawArgs& args,
                                const TZemRect& dataRect, bool highlighted) {
    TZemScope* scope = GetScope();
    const TVokColor highlightColor = scope->GetChannelHighlightColor();
    const TVokColor color = highlighted ? highlightColor : GetColor();
    // A channel of width 1 is drawn 3 pixels wide while highlighted.
    const int width = highlighted ? GetWidth() + 2 : GetWidth();
    const size_t count = m_pixelX.size();
    switch (m_channelMode) {
    case cmLine: {
        // Line mode joins every pixel pair in sample order with one polyline.
        m_points2d.resize(count);
        for (size_t i = 0; i < count; ++i) {
            m_points2d[i] = QPoint(m_pixelX[i], m_pixelY[i]);
        }
        canvas.SetPen(color, width);
        canvas.PolylineInclusive(m_points2d.data(), static_cast<int>(count));
        break;
    }
    case cmBar: {
        canvas.SetPen(color, 1);
        canvas.SetBrush(color, zbsSolid);
        // In bar mode, the channel width sets the bar thickness. A highlighted bar is also one
        // pixel longer at its value end.
        const int64_t barWidth = width;
        const int64_t extra = highlighted ? 1 : 0;
        const bool reversed = scope->GetYAxis()->GetReversed();
        const bool vertical = args.m_vertical;
        m_bars.clear();
        m_barSamples.clear();
        // Bars grow along the Y direction: rows for a normal scope, columns for a vertical one.
        const int64_t zero = vertical ? static_cast<int64_t>(dataRect.m_right) - args.m_yOffset
                                      : static_cast<int64_t>(dataRect.m_bottom) - args.m_yOffset;
        // zero is the pixel of value 0, one offset in from the bottom edge, or from the right edge
        // in a vertical scope.
        const int64_t nearEdge = vertical ? dataRect.m_left : dataRect.m_top;
        const int64_t farEdge = vertical ? dataRect.m_right : dataRect.m_bottom;
        for (size_t i = 0; i < count; ++i) {
            if (m_onSampleDraw) {
                bool defaultDraw = true;
                // The handler receives the sample's X value (its index when there is no X) and its
                // raw Y value. Clearing defaultDraw skips the bar, and a skipped bar cannot be hit
                // later.
                m_onSampleDraw(this, i < m_displayX.size() ? m_displayX[i] : double(i),
                               m_displayY[i], canvas, highlighted, defaultDraw);
                if (!defaultDraw) {
                    continue;
                }
            }
            const int64_t across = vertical ? m_pixelY[i] : m_pixelX[i];
            const int64_t along = vertical ? m_pixelX[i] : m_pixelY[i];
            int64_t first = 0; // inclusive range along the Y direction
            int64_t last = 0;
            switch (m_shadeMode) {
            case csmZero:
                // In zero shading, a bar runs between the zero pixel and the value. With zero at
                // 200, a value pixel of 150 gives 150..200 and one of 250 gives 200..250.
                if (along < zero) {
                    first = along - extra;
                    last = zero;
                } else {
                    first = zero;
                    last = along + extra;
                }
                break;
            case csmTop:
                // Towards the top edge, or past the bottom edge when the axis is reversed.
                first = reversed ? along - extra : nearEdge;
                // Bottom shading mirrors this and fills between the value and the bottom edge,
                // with the edges swapped when the axis is reversed.
                last = reversed ? farEdge : along - extra;
                break;
            case csmBottom:
                first = reversed ? nearEdge : along - extra;
                last = reversed ? along - extra : farEdge;
                break;
            }
            // After the swap, first ≤ last in every shading mode, so each rectangle is built with
            // its edges in order.
            if (first > last) {
                std::swap(first, last);
            }
            // The bar is centred on its sample. Width 5 at pixel 100 covers 98 up to, but not
            // including, 103; the value range gets +1 so that last is included.
            const int64_t start = across - barWidth / 2;
            const int left = ZemClampPixel(vertical ? first : start);
            const int right = ZemClampPixel(vertical ? last + 1 : start + barWidth);
            const int top = ZemClampPixel(vertical ? start : first);
            const int bottom = ZemClampPixel(vertical ? start + barWidth : last + 1);
            if (m_onSampleDraw) {
                // The handler may draw on the canvas itself: keep the order bar by bar.
                canvas.FillRect(left, top, right, bottom);
            }
            // Only rectangles that stay non-empty after clamping are recorded. m_barSamples maps
            // each rectangle back to its sample for HitTest, and without a handler all bars are
            // filled in one batch.
            if (right > left && bottom > top) {
                m_bars.emplace_back(left, top, right - left, bottom - top);
                m_barSamples.push_back(static_cast<int32_t>(i));
            }
        }
        if (!m_onSampleDraw) {
            canvas.FillRects(m_bars.data(), static_cast<int>(m_bars.size()));
        }
        break;
    }
    case cmPoint:
        // When visible point symbols will be drawn, the plain pixels are skipped. A highlighted
        // point is a 3×3 square instead of a single pixel.
        if (!m_points->GetVisible()) {
            for (size_t i = 0; i < count; ++i) {
                if (highlighted) {
                    canvas.SetBrush(color, zbsSolid);
                    canvas.FillRect(m_pixelX[i] - 1, m_pixelY[i] - 1, m_pixelX[i] + 2,
                                    m_pixelY[i] + 2);
                } else {
                    canvas.SetPixel(m_pixelX[i], m_pixelY[i], color);
                }
            }
        }
        break;
    }
    // In every mode, visible point symbols are drawn after the line or bars, and so lie on top of
    // them.
    if (m_points->GetVisible()) {
        DrawPoints(canvas, highlighted, highlightColor);
    }
}

bool TZemScopeChannel::HitTest(int x, int y, TZemChannelHit& hit) const {
    // Uses the pixels, box and bars left by the last Draw. Point hits are tested first, then bars,
    // then the line.
    const size_t count = std::min(m_pixelX.size(), m_pixelY.size());
    if (!GetVisible() || count == 0 || m_displayY.empty()) {
        return false;
    }
    const int64_t px = x;
    const int64_t py = y;
    auto outsideBox = [&](int64_t grow) {
        return px < m_boxLeft - grow || px > m_boxRight + grow || py < m_boxTop - grow ||
               py > m_boxBottom + grow;
    };
    if (m_points->GetVisible() || m_channelMode == cmPoint) {
        // The tolerance is the point size, but never less than 2: size 3 gives 3 and size 1 gives
        // 2. The first sample within that square is taken, not the nearest one.
        const int64_t tolerance =
            m_points->GetVisible() ? std::max<int64_t>(2, m_points->GetSize()) : 2;
        if (!outsideBox(tolerance)) {
            for (size_t i = 0; i < count; ++i) {
                if (std::abs(m_pixelX[i] - px) <= tolerance &&
                    std::abs(m_pixelY[i] - py) <= tolerance) {
                    // A point or bar hit reports the sample index at both ends, a zero fraction
                    // and the sample's pixel.
                    hit = {0.0, int(i), int(i), 0.0, m_pixelX[i], m_pixelY[i]};
                    return true;
                }
            }
        }
    }
    // In bar mode, the first rectangle containing the cursor wins. A miss returns false without
    // trying the line test.
    if (m_channelMode == cmBar) {
        for (size_t k = 0; k < m_bars.size() && k < m_barSamples.size(); ++k) {
            if (m_bars[k].contains(x, y)) {
                const auto i = static_cast<size_t>(m_barSamples[k]);
                if (i < count) {
                    hit = {0.0, int(i), int(i), 0.0, m_pixelX[i], m_pixelY[i]};
                    return true;
                }
            }
        }
        return false;
    }
    if (m_channelMode != cmLine) {
        return false;
    }
    // A wide line is hit anywhere on its ink and up to 3 pixels beside it: the distance to the
    // centre line counts less the half width.
    const int64_t halfWidth = (int64_t(GetWidth()) + 1) / 2;
    const int64_t reach = 3 + halfWidth;
    if (outsideBox(reach)) {
        return false;
    }
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    // A single sample has no segment, so the distance is measured to that point alone.
    if (count == 1) {
        best = std::hypot(double(m_pixelX[0] - px), double(m_pixelY[0] - py));
        if (best - double(halfWidth) < 3.0) {
            hit = {0.0, 0, 0, 0.0, m_pixelX[0], m_pixelY[0]};
            found = true;
        }
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        const int64_t x0 = m_pixelX[i];
        const int64_t y0 = m_pixelY[i];
        const int64_t x1 = m_pixelX[i + 1];
        const int64_t y1 = m_pixelY[i + 1];
        // A segment whose two ends both lie beyond the reach on the same side cannot be near the
        // cursor, so it is skipped.
        if ((x0 < px - reach && x1 < px - reach) || (x0 > px + reach && x1 > px + reach) ||
            (y0 < py - reach && y1 < py - reach) || (y0 > py + reach && y1 > py + reach)) {
            continue;
        }
        const double dx = double(x1 - x0);
        const double dy = double(y1 - y0);
        const double length2 = dx * dx + dy * dy;
        // The cursor is projected onto the segment, and the fraction is clamped to 0..1 so that
        // beyond an end the distance is taken to that end. For segment (0,0)–(10,0) and cursor
        // (4,2): fraction 0.4, foot (4,0), distance 2.
        double fraction =
            length2 > 0.0 ? (double(px - x0) * dx + double(py - y0) * dy) / length2 : 0.0;
        fraction = std::clamp(fraction, 0.0, 1.0);
        const double footX = double(x0) + fraction * dx;
        const double footY = double(y0) + fraction * dy;
        const double distance = std::hypot(double(px) - footX, double(py) - footY);
        // Only a strictly nearer segment replaces the best hit, so an earlier segment wins a tie.
        if (distance - double(halfWidth) < 3.0 && distance < best) {
            best = distance;
            hit = {0.0, int(i), int(i + 1), fraction, ZemRound(footX), ZemRound(footY)};
            found = true;
        }
    }
    if (found) {
        // The reported distance is measured from the ink's edge, and is 0 for a cursor on the ink.
        hit.m_distance = std::max(0.0, best - double(halfWidth));
    }
    return found;
}

bool TZemScopeChannel::IsLegendButtonHighlighted() const {
    TZemScope* scope = GetScope();
    // True only when the highlighting settings enable this option and the data view reports this
    // channel's index as hovered.
    return scope != nullptr && scope->GetHighlighting()->GetChannels()->GetHiglightLegendButton() &&
           scope->GetScopeDataView()->IsHovered(hkChannel, GetIndex());
}

void TZemScopeChannel::SetHighlightedFromLegend(bool highlighted) {
    TZemScope* scope = GetScope();
    if (scope == nullptr) {
        return;
    }
    TZemScopeDataView* view = scope->GetScopeDataView();
    // Highlighting claims the legend slot only when the settings allow it. Un-highlighting clears
    // the slot only if this channel holds it, so another channel's highlight is left alone.
    if (highlighted && scope->GetHighlighting()->GetChannels()->GetHiglightFromLegend()) {
        view->SetLegendChannel(GetIndex());
    } else if (view->GetLegendChannel() == GetIndex()) {
        view->SetLegendChannel(-1);
    }
}

void TZemScopeChannel::DrawPoints(TZemCanvas& canvas, bool highlighted, TVokColor highlightColor) {
    // The pen and brush changes below are confined to this function by saving the canvas tools
    // here and restoring them at the end.
    canvas.SaveTools();
    const TZemScopePointsShape shape = m_points->GetShape();
    const bool lineShape = shape == psPlus || shape == psCross || shape == psStar;
    if (highlighted) {
        // Highlight colours take precedence over the channel colour, and the channel colour over
        // the points' own pen and brush. Highlighted plus, cross and star symbols are drawn with a
        // 3-pixel pen.
        canvas.SetPen(highlightColor, lineShape ? 3 : 1);
        canvas.SetBrush(highlightColor, zbsSolid);
    } else if (m_points->GetUseChannelColor()) {
        canvas.SetPen(GetColor(), 1);
        canvas.SetBrush(GetColor(), zbsSolid);
    } else {
        const TVokPen& pen = *m_points->GetPen();
        const TVokBrush& brush = *m_points->GetBrush();
        canvas.SetPen(pen.GetColor(), 1, static_cast<TZemPenStyle>(pen.GetStyle()),
                      static_cast<TZemPenMode>(pen.GetMode()));
        canvas.SetBrush(brush.GetColor(), static_cast<TZemBrushStyle>(brush.GetStyle()));
    }
    // The point shapes are the marker symbols of the same names; highlighted, one pixel larger
    // with the line ends kept where the plain symbol ends them.
    static constexpr TZemDisplayMarkerShape kSymbols[] = {msCircle, msSquare, msDiamond,
                                                          msPlus,   msCross,  msStar};
    // A shape value beyond the table is drawn as the last symbol, the star.
    const TZemDisplayMarkerShape symbol = kSymbols[std::min<size_t>(shape, 5)];
    const int size =
        static_cast<int>(std::min<uint32_t>(m_points->GetSize(), 100000)) + (highlighted ? 1 : 0);
    const int inset = highlighted ? 1 : 0;
    const TZemRect noLines{};
    for (size_t i = 0; i < m_pixelX.size(); ++i) {
        ZemDrawMarkerSymbol(canvas, symbol, m_pixelX[i], m_pixelY[i], size, noLines, false, false,
                            inset);
    }
    canvas.RestoreTools();
}

// --- TZemScopeChannels -------------------------------------------------------------------------

TZemScopeChannels::TZemScopeChannels(TZemScope* scope)
    : TZemDisplayCollection(scope, TVokCollectionItemClass::Of<TZemScopeChannel>()) {
}

const TVokClassInfo& TZemScopeChannels::ClassInfo() {
    using T = TZemScopeChannels;
    static const TVokClassInfo info("TZemScopeChannels", &TZemDisplayCollection::ClassInfo(),
                                    nullptr,
                                    {TVokProp::Event("OnClick", &T::GetOnClick, &T::SetOnClick)});
    return info;
}

// Counts how many of the other channels use each palette entry, then gives the new channel the
// entry with the fewest uses, the earlier entry winning ties. The new channel's own default colour
// is never counted.
void TZemScopeChannels::ItemAdded(TVokExtCollectionItem* item) {
    auto* added = static_cast<TZemScopeChannel*>(item);
    std::array<int, kChannelPalette.size()> uses{};
    for (int index = 0; index < GetCount(); ++index) {
        const TZemScopeChannel* channel = GetChannel(index);
        if (channel == added) {
            continue;
        }
        for (size_t entry = 0; entry < kChannelPalette.size(); ++entry) {
            if (kChannelPalette[entry] == channel->GetColor()) {
                ++uses[entry];
            }
        }
    }
    // Three existing channels in blue, green and red give counts [1,1,1,0,…], so entry 3,
    // 0x00FFFF, is chosen.
    size_t best = 0;
    for (size_t entry = 1; entry < kChannelPalette.size(); ++entry) {
        if (uses[entry] < uses[best]) {
            best = entry;
        }
    }
    // Replaces whatever colour the channel was created with. The layout is invalidated here in
    // addition to any invalidation SetColor triggers.
    added->SetColor(kChannelPalette[best]);
    if (TZemDataDisplay* display = GetDisplay()) {
        display->InvalidateLayout();
    }
}
