/*
 * Keeps a bounded history of spectra and paints it as a scrolling colour image, one spectrum per
 * column, or per line when vertical. Producers on other threads reach AddSpectrum through the
 * input pin or the data facade; the store, the raw sample rate and the clear flag sit under
 * m_dataLock, while the atomics m_newRows, m_startRequested and m_levelsMoved carry news to the
 * painting side without it. The refresh timer repaints only when rows or a start are due. Render
 * then calls ApplyRequests, lays out, draws the views and PaintImage, which colours only the new
 * spectra unless levels, size or a clear force a full recolour. While held, spectra wait as
 * pending until SetHold or CheckNewData releases them.
 */
#include "waterfall/ZemWaterfall.h"

#include "buffers/ZemSimpleDataBuffer.h"
#include "buffers/ZemVokOperations.h"
#include "display/ZemCanvas.h"
#include "display/ZemLegend.h"
#include "display/ZemToolBar.h"
#include "waterfall/ZemLevelDisplay.h"
#include "waterfall/ZemWaterfallAxes.h"
#include "waterfall/ZemWaterfallItems.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// The top byte of every image pixel (RGB32).
constexpr uint32_t kOpaque = 0xFF000000U;

/// The colour `color` as the image stores it (0xFFRRGGBB).
uint32_t ImagePixelOf(TVokColor color) {
    // The colour goes through the canvas conversion both ways, and then its low and third bytes
    // swap places: a value of 0x00332211 becomes 0xFF112233.
    const TVokColor rgb = TZemCanvas::FromQColor(TZemCanvas::ToQColor(color));
    const auto value = static_cast<uint32_t>(rgb);
    return kOpaque | ((value & 0xFFU) << 16) | (value & 0xFF00U) | ((value >> 16) & 0xFFU);
}

/// Adds a spectrum of integers or floats, converted exactly into a per-thread scratch vector that
/// is reused spectrum after spectrum.
template <class T> void AddConverted(TZemWaterfall& waterfall, const T* values, uint32_t count) {
    // Each producer thread gets its own vector, so concurrent producers never share it, and assign
    // turns every element into a double before the pointer is passed on.
    thread_local std::vector<double> s_converted;
    s_converted.assign(values, values + count);
    waterfall.AddSpectrum(s_converted.data(), count);
}

} // namespace

// --- TZemBasicWaterfallDataView ------------------------------------------------------------------

const TVokClassInfo& TZemBasicWaterfallDataView::ClassInfo() {
    // It has no factory and no properties of its own; only TZemWaterfall below registers a
    // factory.
    static const TVokClassInfo info("TZemBasicWaterfallDataView", &TZemDisplayView::ClassInfo(),
                                    nullptr, {});
    return info;
}

// The typed pointer is kept next to the one the base view gets, so members can reach the basic
// waterfall without casting.
TZemBasicWaterfallDataView::TZemBasicWaterfallDataView(TZemBasicWaterfall* waterfall)
    : TZemDisplayView(waterfall), m_waterfall(waterfall) {
}

// --- TZemWaterfallDataView -----------------------------------------------------------------------

const TVokClassInfo& TZemWaterfallDataView::ClassInfo() {
    static const TVokClassInfo info("TZemWaterfallDataView",
                                    &TZemBasicWaterfallDataView::ClassInfo(), nullptr, {});
    return info;
}

// m_owner is the full TZemWaterfall, which gives access to the store and to m_dataLock.
TZemWaterfallDataView::TZemWaterfallDataView(TZemWaterfall* waterfall)
    : TZemBasicWaterfallDataView(waterfall), m_owner(waterfall) {
}

// Maps a pointer position to a history index along the history axis and a bin across it. It
// returns the spectrum value there, or the level minimum with overData left false when the point
// holds no value.
double TZemWaterfallDataView::UpdateValueUnderMouse(int x, int y, bool& overData) {
    // The axis values and view extent are read before the lock is taken. Only the history and the
    // levels are read under it.
    overData = false;
    TZemWaterfallXAxis* xAxis = m_owner->GetXAxis();
    TZemWaterfallYAxis* yAxis = m_owner->GetYAxis();
    const int64_t hs = xAxis->GetFirstVisibleSample();
    const int64_t he = xAxis->GetLastVisibleSample();
    const int64_t firstBin = yAxis->GetFirstVisibleBin();
    const int64_t endBin = yAxis->GetEndVisibleBin();
    const bool reversed = xAxis->GetReversed();
    const bool vertical = m_owner->IsVertical();
    const int64_t left = Left();
    const int64_t top = Top();
    const int64_t width = Width();
    const int64_t height = Height();

    // The level minimum is read under the same lock as the history, so a fallback value and the
    // data it stands in for belong to the same moment.
    std::lock_guard<std::mutex> guard(m_owner->m_dataLock);
    const double levelMin = m_owner->LevelMinLocked();
    if (m_image.isNull() || width <= 0 || height <= 0) {
        return levelMin;
    }
    const TZemSpectrumRing& history = m_owner->m_buffers.GetHistory();
    const int64_t count = history.Count();
    const int64_t along = vertical ? y - top : x - left;
    const int64_t alongLength = vertical ? height : width;
    // For example, with hs 0, he 100, width 200 and the pointer 50 pixels in, the index is
    // 100*50/200 = 25. When reversed, (200-50) gives 75.
    const int64_t index = (he - hs) * (reversed ? alongLength - along : along) / alongLength + hs;
    // A point past the stored spectra sets m_beyondData. PaintImage clears it when new rows arrive
    // and then refreshes the level tracking.
    if (index >= count) {
        m_beyondData = true;
        return levelMin;
    }
    if (index < 0) {
        return levelMin;
    }
    const std::vector<double>& spectrum = history.At(static_cast<int>(index));
    int64_t sample = -1;
    if (vertical) {
        sample = (endBin - firstBin) * (x - left) / width + firstBin;
    } else {
        // Bin 0 is on the bottom line, so the row found is flipped. With bins 0 to 64 over 128
        // pixels, the top pixel gives bin 0 and then sample 63.
        const int64_t bin = (endBin - firstBin) * (y - top) / height + firstBin;
        if (bin >= firstBin && bin <= endBin) {
            sample = endBin + firstBin - bin - 1;
        }
    }
    // Bins beyond a shorter, newer spectrum (or beyond the oldest one's count) hold no value:
    // they show the level minimum and are not over data.
    if (sample < 0 || sample >= m_owner->m_buffers.GetBinCount() ||
        sample >= static_cast<int64_t>(spectrum.size())) {
        return levelMin;
    }
    overData = true;
    return spectrum[static_cast<size_t>(sample)];
}

// Colours spectra from `first` up to min(count, samples) into m_image. PaintImage calls it with
// m_dataLock held. A count of 0 or a null image leaves the image untouched.
void TZemWaterfallDataView::FillImage(int first) {
    const TZemSpectrumRing& history = m_owner->m_buffers.GetHistory();
    const int count = history.Count();
    if (count == 0 || m_image.isNull()) {
        return;
    }
    TZemDisplayLevelView* levels = m_owner->GetLevels();
    const double minimum = m_owner->LevelMinLocked();
    const double maximum = m_owner->LevelMaxLocked();
    const bool logarithmic = levels->GetAxis()->GetLogarithmic();
    // The range is taken in signed-log terms when the level axis is logarithmic. A zero or
    // non-finite range becomes 1.0, so the colour functions never divide by zero or by NaN.
    double range = logarithmic ? ZemSignedLog(maximum) - ZemSignedLog(minimum) : maximum - minimum;
    if (range == 0.0 || !std::isfinite(range)) {
        range = 1.0;
    }
    // This is the colour given to bins that a spectrum does not hold.
    const uint32_t minimumColour = levels->PixelColor(range, 0.0);
    const int samples = m_owner->GetXAxis()->GetSamples();
    const bool reversed = m_owner->GetXAxis()->GetReversed();
    const bool vertical = m_owner->IsVertical();
    const int bins = m_owner->m_buffers.GetBinCount();
    const int last = std::min(count, samples);
    // Colours one spectrum into `out` (contiguous), bins it does not hold in the minimum's
    // colour.
    // The image is RGB32: its top byte must be 0xFF, whatever the colour functions leave there.
    auto colour = [&](int index, uint32_t* out) {
        const std::vector<double>& spectrum = history.At(index);
        // A spectrum longer than the bin count is cut to it. A shorter one gets the minimum's
        // colour from its end up to `bins`.
        const int stored = static_cast<int>(std::min<size_t>(spectrum.size(), size_t(bins)));
        levels->PixelColors(spectrum.data(), stored, minimum, range, logarithmic, out, 1);
        std::fill(out + stored, out + bins, minimumColour);
        for (int bin = 0; bin < bins; ++bin) {
            out[bin] |= kOpaque;
        }
    };
    if (vertical) {
        // A spectrum is a line of the image.
        for (int index = std::max(0, first); index < last; ++index) {
            // When reversed, index 0 lands on the last line: with 100 samples, index 3 goes to row
            // 96.
            const int row = reversed ? samples - 1 - index : index;
            colour(index, reinterpret_cast<uint32_t*>(m_image.scanLine(row)));
        }
    } else {
        // A spectrum is a column: spectra are coloured a block at a time into a scratch area and
        // copied line by line, so the image is written along its lines, not across them.
        constexpr int kBlock = 16;
        // The scratch area is a member, so its memory is kept between paints. It holds 16 spectra
        // of `bins` pixels each, one after another.
        m_fillScratch.resize(static_cast<size_t>(kBlock) * static_cast<size_t>(bins));
        for (int blockFirst = std::max(0, first); blockFirst < last; blockFirst += kBlock) {
            const int blockCount = std::min(kBlock, last - blockFirst);
            for (int k = 0; k < blockCount; ++k) {
                colour(blockFirst + k, m_fillScratch.data() + static_cast<size_t>(k) * bins);
            }
            for (int bin = 0; bin < bins; ++bin) {
                // Bin 0 on the bottom line.
                auto* line = reinterpret_cast<uint32_t*>(m_image.scanLine(bins - 1 - bin));
                for (int k = 0; k < blockCount; ++k) {
                    const int index = blockFirst + k;
                    // Columns follow the same reversal as the lines in the vertical case. Only the
                    // columns of this block are written on each line.
                    const int column = reversed ? samples - 1 - index : index;
                    line[column] = m_fillScratch[static_cast<size_t>(k) * bins + bin];
                }
            }
        }
    }
}

// Any change in the levels found here is also recorded as painted. This applies the same rules as
// LevelsChangedLocked.
bool TZemWaterfallDataView::LevelsChanged() {
    return m_owner->LevelsChangedLocked();
}

// --- TZemBasicWaterfall --------------------------------------------------------------------------

const TVokClassInfo& TZemBasicWaterfall::ClassInfo() {
    using T = TZemBasicWaterfall;
    // Title, axes, legend, marker groups and highlighting are owned sub-objects. Vertical defaults
    // to false and RefreshInterval to 100. Both expand events share the one m_expandHook member.
    static const TVokClassInfo info(
        "TZemBasicWaterfall", &TZemDataDisplay::ClassInfo(), nullptr,
        {
            TVokProp::Object("Title", &T::GetTitle),
            TVokProp::Object("XAxis", &T::GetXAxis),
            TVokProp::Object("YAxis", &T::GetYAxis),
            TVokProp::Object("Legend", &T::GetLegend),
            TVokProp::Collection("MarkerGroups", &T::GetMarkerGroups),
            TVokProp::Object("Highlighting", &T::GetHighlighting),
            TVokProp::Bool("Vertical", &T::GetVertical, &T::SetVertical, false),
            TVokProp::Integer("RefreshInterval", &T::GetRefreshInterval, &T::SetRefreshInterval,
                              100),
            TVokProp::Event("_XAxis", &T::m_expandHook, &T::m_expandHook),
            TVokProp::Event("_YAxis", &T::m_expandHook, &T::m_expandHook),
        });
    return info;
}

// The views are added in the order Render draws them: title, axes, legend, and then whatever a
// derived constructor appends. The timer has no Qt parent, so the destructor frees it. It is not
// started here, and each tick runs inside ZemGuard under the label given.
TZemBasicWaterfall::TZemBasicWaterfall(TVokComponent* owner)
    : TZemDataDisplay(owner), m_markerGroups(std::make_unique<TZemWaterfallMarkerGroups>(this)),
      m_refreshTimer(new QTimer()) {
    SetToolBar(std::make_unique<TZemWaterfallToolBar>(this));
    m_title = new TZemDisplayTitle(this);
    m_views.Add(m_title);
    m_title->SetText("Waterfall");
    m_xAxis = new TZemWaterfallXAxis(this);
    m_views.Add(m_xAxis);
    m_yAxis = new TZemWaterfallYAxis(this);
    m_views.Add(m_yAxis);
    m_legend = new TZemWaterfallLegendView(this);
    m_views.Add(m_legend);
    m_highlighting = std::make_unique<TZemWaterfallHighlighting>(this);
    // The interval is set now, but the timer only starts through UpdateRefreshTimer, once the
    // component has loaded and is not being designed.
    m_refreshTimer->setInterval(m_refreshInterval);
    QObject::connect(m_refreshTimer, &QTimer::timeout, [this] {
        ZemGuard("refreshing the waterfall", [this] { RefreshTimerTick(); });
    });
}

// The timer was created without a parent, so nothing else deletes it.
TZemBasicWaterfall::~TZemBasicWaterfall() {
    delete m_refreshTimer;
}

// While loading, UpdateRefreshTimer keeps the timer stopped; this is the point where it can first
// start.
void TZemBasicWaterfall::Loaded() {
    TZemDataDisplay::Loaded();
    UpdateRefreshTimer();
}

// A negative interval is stored as 0, which stops the timer. Qt is still given at least 1 ms: -5
// stores 0, sets the interval to 1 and stops the timer.
void TZemBasicWaterfall::SetRefreshInterval(int milliseconds) {
    m_refreshInterval = std::max(0, milliseconds);
    m_refreshTimer->setInterval(std::max(1, m_refreshInterval));
    UpdateRefreshTimer();
}

void TZemBasicWaterfall::UpdateRefreshTimer() {
    if (m_refreshInterval > 0 && !IsDesigning() && !IsLoading()) {
        m_refreshTimer->start(m_refreshInterval);
    } else {
        m_refreshTimer->stop();
    }
}

// Only a real change drops the image. OrientationChanged makes PaintImage build it again with
// width and height swapped.
void TZemBasicWaterfall::SetVertical(bool value) {
    if (value != m_vertical) {
        m_vertical = value;
        OrientationChanged();
        m_xAxis->InvalidateValues();
        m_yAxis->InvalidateValues();
        InvalidateLayout();
    }
}

bool TZemBasicWaterfall::HasMarkerGroups() const {
    return m_markerGroups != nullptr && m_markerGroups->GetCount() > 0;
}

// The end frequency is cached and computed from the applied sample rate together with
// m_frequencyExponent. ApplyRequests clears m_frequencyEndValid whenever a new start is applied.
double TZemBasicWaterfall::GetFrequencyEnd() {
    if (!m_frequencyEndValid) {
        m_frequencyEnd = detail::ZemWaterfallFrequencyEnd(GetSampleRate(), m_frequencyExponent);
        m_frequencyEndValid = true;
    }
    return m_frequencyEnd;
}

// GetFrequencyEnd runs first, so the exponent returned belongs to the current cached end value.
int TZemBasicWaterfall::GetFrequencyExponent() {
    GetFrequencyEnd();
    return m_frequencyExponent;
}

// PaintImage sees a null image, allocates it again and colours every stored spectrum, because a
// reallocation rules out the incremental path.
void TZemBasicWaterfall::OrientationChanged() {
    // The image is re-allocated and wholly coloured at the next paint.
    if (m_basicDataView != nullptr) {
        m_basicDataView->m_image = QImage();
    }
    RedrawDisplay();
}

// Three decimals are used here. TZemWaterfall overrides this to format through its level view.
std::string TZemBasicWaterfall::FormatLevelValue(double value) {
    return detail::ZemFormatFixed(value, 3);
}

// An empty format falls back to kDefaultReadout. The codes X, Y and Z expand to the formatted x, y
// and level values, and any other code expands to nothing.
std::string TZemBasicWaterfall::FormatReadout(const std::string& format, double xValue,
                                              double yValue, double zValue) {
    const std::string defaultFormat = kDefaultReadout;
    return ZemExpandValueFormat(format.empty() ? defaultFormat : format, defaultFormat,
                                [&](char code) {
                                    switch (code) {
                                    case 'X':
                                        return m_xAxis->FormatLabel(xValue);
                                    case 'Y':
                                        return m_yAxis->FormatLabel(yValue);
                                    case 'Z':
                                        return FormatLevelValue(zValue);
                                    default:
                                        return std::string();
                                    }
                                });
}

// Like FormatReadout, but only X and Y expand; Z and any other code give an empty string.
std::string TZemBasicWaterfall::FormatValueText(const std::string& format,
                                                const std::string& defaultFormat, double xValue,
                                                double yValue) {
    return ZemExpandValueFormat(
        format.empty() ? defaultFormat : format, defaultFormat, [&](char code) {
            if (code == 'X') {
                return m_xAxis->FormatLabel(xValue);
            }
            return code == 'Y' ? m_yAxis->FormatLabel(yValue) : std::string();
        });
}

// This stays null unless a derived constructor sets m_basicDataView, as TZemWaterfall does.
TZemDisplayView* TZemBasicWaterfall::GetDataView() const {
    return m_basicDataView;
}

double TZemBasicWaterfall::GetVisibleXMin() {
    return m_xAxis->GetTickVisibleMin();
}

double TZemBasicWaterfall::GetVisibleXMax() {
    return m_xAxis->GetTickVisibleMax();
}

double TZemBasicWaterfall::GetVisibleYMin() {
    return m_yAxis->GetTickVisibleMin();
}

double TZemBasicWaterfall::GetVisibleYMax() {
    return m_yAxis->GetTickVisibleMax();
}

// The zoom operation is ignored. Both axes zoom to the given windows and the display is marked
// zoomed before values and layout are invalidated.
void TZemBasicWaterfall::SetVisibleRange(TZemZoomOperation /*operation*/,
                                         const TZemRealRange& yRange, const TZemRealRange& xRange) {
    m_xAxis->ZoomToWindow(xRange.m_min, xRange.m_max);
    m_yAxis->ZoomToWindow(yRange.m_min, yRange.m_max);
    SetZoomedFlag(true);
    m_xAxis->InvalidateValues();
    m_yAxis->InvalidateValues();
    InvalidateLayout();
}

void TZemBasicWaterfall::ResetVisibleRange() {
    SetZoomedFlag(false);
    m_xAxis->InvalidateValues();
    m_yAxis->InvalidateValues();
    InvalidateLayout();
}

void TZemBasicWaterfall::ZoomAxes(double factorY, double factorX) {
    m_xAxis->ZoomWindowBy(factorX);
    m_yAxis->ZoomWindowBy(factorY);
    m_xAxis->InvalidateValues();
    m_yAxis->InvalidateValues();
}

// Zooming out is possible only while zoomed and while at least one axis shows less than its full
// range.
bool TZemBasicWaterfall::CanZoomOut() {
    return IsZoomed() && (!m_xAxis->CoversFullRange() || !m_yAxis->CoversFullRange());
}

// --- TZemWaterfallData ---------------------------------------------------------------------------

double TZemWaterfallData::GetSampleRate() const {
    return m_waterfall->GetRawSampleRate();
}

void TZemWaterfallData::SetSampleRate(double value) {
    m_waterfall->SetRawSampleRate(value);
}

// Integer and float data are converted to doubles through AddConverted; double data goes straight
// to AddSpectrum.
void TZemWaterfallData::AddData(const int32_t* values, uint32_t count) {
    AddConverted(*m_waterfall, values, count);
}

void TZemWaterfallData::AddData(const float* values, uint32_t count) {
    AddConverted(*m_waterfall, values, count);
}

void TZemWaterfallData::AddData(const double* values, uint32_t count) {
    m_waterfall->AddSpectrum(values, count);
}

void TZemWaterfallData::Clear() {
    m_waterfall->ClearData();
}

// The history is returned as buffers built under m_dataLock; the pending spectra are left out here
// and included by GetHistoryWithPending.
std::vector<TRef<TZemRealBuffer>> TZemWaterfallData::GetHistory() const {
    return m_waterfall->SnapshotHistory(false);
}

std::vector<TRef<TZemRealBuffer>> TZemWaterfallData::GetHistoryWithPending() const {
    return m_waterfall->SnapshotHistory(true);
}

// --- TZemWaterfall -------------------------------------------------------------------------------

const TVokClassInfo& TZemWaterfall::ClassInfo() {
    using T = TZemWaterfall;
    // This is the registered, creatable class. It adds the level view, the input pin and the
    // expand event for the levels.
    static const TVokClassInfo info(
        "TZemWaterfall", &TZemBasicWaterfall::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::Object("Levels", &T::GetLevels),
            TVokProp::Object("InputPin", &T::GetInputPin),
            TVokProp::Event("_Levels", &T::m_expandHook, &T::m_expandHook),
        });
    return info;
}

// The pin handler and the level host are wired before the levels and the data view are appended to
// m_views, so both are drawn after the base views. The host's m_getMin and m_getMax take
// m_dataLock, so they must not be called with it held. The store's capacity starts at the X axis
// sample count.
TZemWaterfall::TZemWaterfall(TVokComponent* owner) : TZemBasicWaterfall(owner) {
    m_inputPin = MakePin<TZemVokComboRealIntSinkPin>(
        this, TZemPinHandler::Of<&TZemWaterfall::HandlePinOperation>(this));
    TVokObject::LinkObjects(&m_pinGroup, m_inputPin.get());
    TZemLevelHost host;
    host.m_getMin = [this] { return GetLevelMin(); };
    host.m_getMax = [this] { return GetLevelMax(); };
    host.m_valueAt = [this](int x, int y) {
        bool overData = false;
        return m_dataView->UpdateValueUnderMouse(x, y, overData);
    };
    host.m_colorsChanged = [this] { RequestRecolour(); };
    m_levels = new TZemDisplayLevelView(this, std::move(host));
    m_views.Add(m_levels);
    m_dataView = new TZemWaterfallDataView(this);
    m_views.Add(m_dataView);
    m_basicDataView = m_dataView;
    m_buffers.SetCapacity(GetXAxis()->GetSamples());
    UpdateRefreshTimer();
}

// The pin is disconnected and unlinked from m_pinGroup before it is reset, so no producer is left
// calling AddSpectrum while the members it uses are destroyed.
TZemWaterfall::~TZemWaterfall() {
    // No producer may reach the store once it goes: the pin is unlinked and freed first.
    if (m_inputPin != nullptr) {
        m_inputPin->Disconnect();
        TVokObject::UnlinkObjects(&m_pinGroup, m_inputPin.get());
        m_inputPin.reset();
    }
}

// Supplied buffers are added as spectra: real data directly, integer data converted, and other
// memory read as doubles, for example 100 bytes as 12 doubles with 4 bytes left over. A start
// operation sets the raw rate, falling back to 10000, and marks a spectrum start when the
// operation is one. It then clears the data.
TVokNotifyResults TZemWaterfall::HandlePinOperation(TVokBasicPin* /*pin*/,
                                                    const TVokGuid& /*typeId*/,
                                                    TVokNotifyFlags /*flags*/,
                                                    TVokNotifyOperation* operation) {
    if (auto* supplied = OperationAs<TVokSuppliedBufferOperation>(operation)) {
        IZemDataBuffer* buffer = supplied->GetBuffer();
        if (const auto* real = BufferCast<TZemRealBuffer>(buffer)) {
            AddSpectrum(real->GetReadPointer(), real->GetSize());
        } else if (const auto* integer = BufferCast<TZemIntegerBuffer>(buffer)) {
            AddConverted(*this, integer->GetReadPointer(), integer->GetSize());
        } else if (const auto* memory = BufferCast<TZemMemoryBuffer>(buffer)) {
            // Any other memory buffer is read as doubles over the same bytes.
            AddSpectrum(static_cast<const double*>(memory->GetReadPointer()),
                        memory->GetByteSize() / sizeof(double));
        }
    } else if (auto* start = OperationAs<TVokStartOperation>(operation)) {
        const double rate = ZemStartSampleRate(*start, 10000.0);
        SetRawSampleRate(rate, OperationAs<TVokStartSpectrumOperation>(operation) != nullptr,
                         false);
        ClearData();
    }
    return {};
}

// --- Store ---------------------------------------------------------------------------------------

void TZemWaterfall::AddSpectrum(const double* values, uint32_t count) {
    // While holding, spectra only join the pending set and m_newRows stays unchanged. Otherwise a
    // true result from Store means the stored extremes moved, and ApplyRequests then refreshes the
    // level tracking.
    std::lock_guard<std::mutex> guard(m_dataLock);
    if (m_holdingData) {
        m_buffers.Hold(values, count);
        return;
    }
    if (m_buffers.Store(values, count)) {
        m_levelsMoved.store(true, std::memory_order_relaxed);
    }
    m_newRows.fetch_add(1, std::memory_order_release);
}

// The buffers learn whether data is being held. m_clearPending makes the next PaintImage restart
// from an empty image. The start request and the invalidation happen after the lock is released.
void TZemWaterfall::ClearData() {
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        m_buffers.Clear(m_holdingData);
        m_newRows.store(0, std::memory_order_release);
        m_clearPending = true;
    }
    m_startRequested.store(true, std::memory_order_release);
    InvalidateFromAnyThread();
}

// Raw values are only recorded here; ApplyRequests copies them into the applied rate and flags on
// the painting side.
void TZemWaterfall::SetRawSampleRate(double rate, bool spectrum, bool intensity) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_rawRate = rate;
    m_rawSpectrum = spectrum;
    m_rawIntensity = intensity;
    m_startRequested.store(true, std::memory_order_release);
}

// This overload changes only the rate and keeps the spectrum and intensity flags as they were.
void TZemWaterfall::SetRawSampleRate(double rate) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_rawRate = rate;
    m_startRequested.store(true, std::memory_order_release);
}

double TZemWaterfall::GetRawSampleRate() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_rawRate;
}

// With capacity 100, 90 stored and 30 pending, the pending variant keeps indexes 20 to 119, the
// newest 100 spectra. If a clear waits for the release, only the 30 pending spectra are returned.
std::vector<TRef<TZemRealBuffer>> TZemWaterfall::SnapshotHistory(bool withPending) const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    const TZemSpectrumRing& history = m_buffers.GetHistory();
    const TZemSpectrumRing& pending = m_buffers.GetPending();
    // The held spectra follow the history they will join (none of it when a clear waits for the
    // release); of both, the newest `Samples` are kept.
    const int stored = withPending && m_buffers.IsClearHistoryPending() ? 0 : history.Count();
    const int total = stored + (withPending ? pending.Count() : 0);
    const int first = withPending ? std::max(0, total - m_buffers.GetCapacity()) : 0;
    std::vector<TRef<TZemRealBuffer>> result;
    result.reserve(static_cast<size_t>(total - first));
    for (int index = first; index < total; ++index) {
        const std::vector<double>& spectrum =
            index < stored ? history.At(index) : pending.At(index - stored);
        result.emplace_back(
            new TZemRealBuffer(spectrum.data(), static_cast<uint32_t>(spectrum.size())));
    }
    return result;
}

// --- Waterfall operations ------------------------------------------------------------------------

double TZemWaterfall::GetSampleRate() const {
    // A non-positive or non-finite applied rate reads as 10000.
    return m_sampleRate > 0.0 && std::isfinite(m_sampleRate) ? m_sampleRate : 10000.0;
}

int TZemWaterfall::GetBinCount() const {
    return GetYAxis()->GetBinCount();
}

int TZemWaterfall::GetRowCount() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_buffers.GetCount();
}

// With autoscale on, the running minimum is used once the store has extremes; before that, and
// without autoscale, the axis minimum is used. The caller holds m_dataLock.
double TZemWaterfall::LevelMinLocked() const {
    TZemLevelAxis* axis = m_levels->GetAxis();
    return axis->GetAutoscale() && m_buffers.HasExtremes() ? m_buffers.GetRunningMin()
                                                           : axis->GetMin();
}

double TZemWaterfall::LevelMaxLocked() const {
    TZemLevelAxis* axis = m_levels->GetAxis();
    return axis->GetAutoscale() && m_buffers.HasExtremes() ? m_buffers.GetRunningMax()
                                                           : axis->GetMax();
}

double TZemWaterfall::GetLevelMin() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return LevelMinLocked();
}

double TZemWaterfall::GetLevelMax() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return LevelMaxLocked();
}

// Each call records the values it compares against, so a second call in the same paint returns
// false. A pending recolour request is consumed here as well.
bool TZemWaterfall::LevelsChangedLocked() {
    const double minimum = LevelMinLocked();
    const double maximum = LevelMaxLocked();
    const bool logarithmic = m_levels->GetAxis()->GetLogarithmic();
    if (!m_recolourRequested && minimum == m_paintedMin && maximum == m_paintedMax &&
        logarithmic == m_paintedLogarithmic) {
        return false;
    }
    m_paintedMin = minimum;
    m_paintedMax = maximum;
    m_paintedLogarithmic = logarithmic;
    m_recolourRequested = false;
    return true;
}

std::string TZemWaterfall::FormatLevelValue(double value) {
    return m_levels->FormatLevel(value);
}

// The same lock order as SetHold and CheckNewData is used: the pin group's write section, then
// m_dataLock. m_lastCount is clamped so the next scroll is not computed from more spectra than the
// store keeps.
void TZemWaterfall::SamplesChanged() {
    {
        TVokWriteLockSection section(m_pinGroup);
        std::lock_guard<std::mutex> guard(m_dataLock);
        // The store never holds more spectra than the image has columns.
        if (m_buffers.SetCapacity(GetXAxis()->GetSamples())) {
            m_levelsMoved.store(true, std::memory_order_relaxed);
        }
        m_dataView->m_lastCount = std::min(m_dataView->m_lastCount, m_buffers.GetCount());
    }
    OrientationChanged();
}

// Data is held while Hold is set or while m_dragging is true.
void TZemWaterfall::UpdateHoldingDataLocked() {
    m_holdingData = GetHold() || m_dragging;
}

void TZemWaterfall::SetHold(bool value) {
    if (value == GetHold()) {
        return;
    }
    {
        // The flag and the release change together, so no spectrum arriving meanwhile is
        // stored ahead of the held ones.
        TVokWriteLockSection section(m_pinGroup);
        std::lock_guard<std::mutex> guard(m_dataLock);
        StoreHold(value);
        UpdateHoldingDataLocked();
        if (!m_holdingData) {
            ReleasePendingLocked();
        }
    }
    Repaint();
}

// The recolour flag makes the next LevelsChangedLocked report a change, so the whole image is
// coloured again.
void TZemWaterfall::RedrawDisplay() {
    m_recolourRequested = true;
    Repaint();
}

// After a clear that waited for the release, the released spectra are the only rows: the count is
// set rather than added to, and m_clearPending forces a repaint from scratch.
void TZemWaterfall::ReleasePendingLocked() {
    const bool cleared = m_buffers.IsClearHistoryPending();
    const int held = m_buffers.GetPending().Count();
    if (m_buffers.ReleaseHeld()) {
        m_levelsMoved.store(true, std::memory_order_relaxed);
    }
    if (cleared) {
        m_clearPending = true;
        m_newRows.store(static_cast<uint32_t>(held), std::memory_order_release);
    } else {
        m_newRows.fetch_add(static_cast<uint32_t>(held), std::memory_order_release);
    }
}

// This releases any held spectra when holding has ended. It always returns false.
bool TZemWaterfall::CheckNewData() {
    TVokWriteLockSection section(m_pinGroup);
    std::lock_guard<std::mutex> guard(m_dataLock);
    UpdateHoldingDataLocked();
    if (!m_holdingData) {
        ReleasePendingLocked();
    }
    return false;
}

// Repaints only when spectra arrived or a start was requested since the last paint. Otherwise the
// tick does nothing.
void TZemWaterfall::RefreshTimerTick() {
    bool due = false;
    {
        TVokReadLockSection section(m_pinGroup);
        due = m_newRows.load(std::memory_order_acquire) > 0 ||
              m_startRequested.load(std::memory_order_acquire);
    }
    if (due) {
        Repaint();
    }
}

// Runs on the painting side. A pending start copies the raw rate and flags into the applied ones
// and invalidates the frequency cache and layout. The Y axis gets the store's bin count on every
// call.
void TZemWaterfall::ApplyRequests() {
    int binCount = TZemWaterfallBuffers::kNoDataBinCount;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        binCount = m_buffers.GetBinCount();
        if (m_startRequested.exchange(false, std::memory_order_acq_rel)) {
            started = true;
            m_sampleRate = m_rawRate;
            m_spectrum = m_rawSpectrum;
            m_intensity = m_rawIntensity;
        }
    }
    if (started) {
        m_frequencyEndValid = false;
        GetYAxis()->InvalidateValues();
        InvalidateLayout();
    }
    GetYAxis()->SetBinCount(binCount);
    if (m_levelsMoved.exchange(false, std::memory_order_acq_rel)) {
        m_levels->RefreshLevelTracking(true);
    }
}

// --- Painting ------------------------------------------------------------------------------------

void TZemWaterfall::PaintImage(TZemCanvas& canvas) {
    TZemWaterfallXAxis* xAxis = GetXAxis();
    TZemWaterfallYAxis* yAxis = GetYAxis();
    const int samples = xAxis->GetSamples();
    const bool reversed = xAxis->GetReversed();
    const bool vertical = IsVertical();
    const int hs = xAxis->GetFirstVisibleSample();
    const int he = xAxis->GetLastVisibleSample();
    const int firstBin = yAxis->GetFirstVisibleBin();
    const int endBin = yAxis->GetEndVisibleBin();
    QImage& image = m_dataView->m_image;
    QRect source;
    bool refreshTracking = false;
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        const int count = m_buffers.GetCount();
        if (count == 0) {
            return;
        }
        const int bins = m_buffers.GetBinCount();
        const int width = vertical ? bins : samples;
        const int height = vertical ? samples : bins;
        // The width is rounded up to a multiple of 4: 10 bins give a pitch of 12.
        const int pitch = (width + 3) / 4 * 4;
        bool reallocated = false;
        if (image.isNull() || image.width() != pitch || image.height() != height) {
            image = QImage(pitch, height, QImage::Format_RGB32);
            image.fill(kOpaque);
            reallocated = true;
        }
        if (m_clearPending) {
            m_clearPending = false;
            m_dataView->m_lastCount = 0;
            m_recolourRequested = true;
        }
        // Reversed history runs from the far end: with 100 samples and a visible span of 10 to 40,
        // the source starts at 60.
        const int historyFirst = reversed ? samples - he : hs;
        source = vertical ? QRect(firstBin, historyFirst, endBin - firstBin, he - hs)
                          : QRect(historyFirst, bins - endBin, he - hs, endBin - firstBin);

        int first = 0;
        const int newRows = static_cast<int>(m_newRows.load(std::memory_order_acquire));
        // LevelsChangedLocked comes first in the test, so the painted levels are recorded on every
        // paint. With 100 samples, m_lastCount 100 and 3 new rows, the image scrolls by 3 and only
        // the last 3 spectra are coloured. With m_lastCount 50, the shift is -47 and nothing
        // scrolls.
        if (!LevelsChangedLocked() && !reallocated && newRows < samples) {
            first = std::max(0, count - newRows);
            const int shift = newRows + m_dataView->m_lastCount - samples;
            if (shift > 0) {
                ScrollImage(std::min(shift, samples));
                refreshTracking = true;
            }
        }
        if (m_dataView->m_beyondData && newRows > 0) {
            m_dataView->m_beyondData = false;
            refreshTracking = true;
        }
        // Rows are counted as painted here, under the lock, so spectra arriving after this point
        // are counted for the next paint.
        m_newRows.store(0, std::memory_order_release);
        m_dataView->m_lastCount = count;
        m_dataView->FillImage(first);
        FillBackground(count, samples, bins);
    }
    if (refreshTracking) {
        // The host callbacks given to the level view take m_dataLock themselves, and this call
        // comes after the guard is released.
        m_levels->RefreshLevelTracking(false);
    }
    // The view's extent is its rectangle less one pixel, as for every view.
    canvas.StretchImage(
        QRect(m_dataView->Left(), m_dataView->Top(), m_dataView->Width(), m_dataView->Height()),
        image, source, m_smoothStretch);
}

// Moves the whole pixel buffer by `steps` columns, or by `steps` lines when vertical. With a pitch
// of 12, 3 vertical steps move 36 pixels. A step that covers the whole image moves nothing.
void TZemWaterfall::ScrollImage(int steps) {
    QImage& image = m_dataView->m_image;
    auto* bits = reinterpret_cast<uint32_t*>(image.bits());
    const size_t pitch = static_cast<size_t>(image.bytesPerLine()) / 4;
    const size_t total = pitch * static_cast<size_t>(image.height());
    // One block move of the whole image: toward its start (the picture moves left, or up when
    // vertical) unless reversed. Pixels that wrap into the neighbouring line land only where the
    // new spectra are coloured at once.
    const size_t step = IsVertical() ? pitch * static_cast<size_t>(steps) : size_t(steps);
    if (step >= total) {
        return;
    }
    if (GetXAxis()->GetReversed()) {
        std::memmove(bits + step, bits, (total - step) * sizeof(uint32_t));
    } else {
        std::memmove(bits, bits + step, (total - step) * sizeof(uint32_t));
    }
}

// This fills the history positions that hold no spectrum yet. With 100 samples and 60 stored,
// positions 60 to 99 are filled, or 0 to 39 when reversed, matching where FillImage places
// spectra.
void TZemWaterfall::FillBackground(int count, int samples, int bins) {
    // The part of the history dimension that holds no spectrum yet shows the display colour,
    // whatever the zoom.
    const int empty = samples - count;
    if (empty <= 0) {
        return;
    }
    QImage& image = m_dataView->m_image;
    const uint32_t colour = ImagePixelOf(GetColor());
    const bool reversed = GetXAxis()->GetReversed();
    if (IsVertical()) {
        const int firstRow = reversed ? 0 : samples - empty;
        for (int row = firstRow; row < firstRow + empty; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(row));
            std::fill(line, line + bins, colour);
        }
    } else {
        const int firstColumn = reversed ? 0 : count;
        for (int row = 0; row < image.height(); ++row) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(row));
            std::fill(line + firstColumn, line + firstColumn + empty, colour);
        }
    }
}

// ApplyRequests runs before Layout, so a new rate or bin count reaches the axes in this frame. An
// empty region means the whole display is drawn.
void TZemWaterfall::Render(TZemCanvas& canvas, const QRegion& region, bool exporting) {
    ApplyRequests();
    if (IsLayoutNeeded()) {
        Layout();
    }
    const int width = GetDrawWidth();
    const int height = GetDrawHeight();
    const bool whole = region.isEmpty();
    auto meetsRegion = [&](const TZemRect& rect) {
        return !rect.IsEmpty() && (whole || region.intersects(QRect(rect.m_left, rect.m_top,
                                                                    rect.Width(), rect.Height())));
    };
    // Drawing errors must not take the window down: the picture of this frame stays as far as
    // it got and the next frame tries again.
    try {
        canvas.SetBrush(GetColor(), zbsSolid);
        canvas.SetPen(GetColor(), 1);
        if (whole) {
            canvas.ClearClip();
        } else {
            canvas.SetClipRegion(region);
        }
        canvas.FillRect(0, 0, width, height);
        TZemDrawArgs args;
        args.m_canvas = &canvas;
        args.m_exporting = exporting;
        args.m_vertical = IsVertical();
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
        // PaintImage draws nothing while no spectrum is stored.
        const bool newData = m_newRows.load(std::memory_order_acquire) > 0;
        if (meetsRegion(m_dataView->GetRect())) {
            PaintImage(canvas);
        }
        if (!exporting) {
            // New spectra may have changed the value under a pointer that stands still.
            if (newData) {
                UpdateMouseTracking();
            }
            DrawMouseHitPoint(canvas);
        }
    } catch (const std::exception&) {
        // Swallowed: see above.
    }
    // An export leaves out the tool bar, the mouse hit point, the overlays and the focus
    // rectangle.
    if (!exporting) {
        DrawToolBar(canvas, region);
    }
    const TZemRect& viewRect = m_dataView->GetRect();
    if (HasMarkerGroups() && meetsRegion(viewRect)) {
        const QRect viewArea(viewRect.m_left, viewRect.m_top, viewRect.Width(), viewRect.Height());
        // Markers are clipped to the data view, or to its overlap with the region being repainted.
        canvas.SetClipRegion(whole ? QRegion(viewArea) : region.intersected(viewArea));
        try {
            DrawMarkers(canvas);
        } catch (const std::exception&) {
            // As above: the rest of the frame is still drawn.
        }
        canvas.ClearClip();
    }
    if (!exporting) {
        if (!whole) {
            canvas.SetClipRegion(region);
        }
        for (const auto& view : m_views) {
            if (view->IsShown() && meetsRegion(view->GetRect())) {
                view->DrawOverlay(canvas);
            }
        }
        if (HasFocus()) {
            canvas.ClearClip();
            canvas.FocusRect(0, 0, width, height);
        }
    }
}

// Only TZemWaterfall is registered. The basic class and the views have no factory.
void RegisterWaterfallClasses() {
    RegisterVokClass(TZemWaterfall::ClassInfo());
}
