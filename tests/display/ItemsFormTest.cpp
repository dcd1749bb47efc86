// Cursors, cursor links and markers in a form description: the example reads with every
// reference bound, writes back what it read (older property names read as well), and form-run's
// picture shows the items where the scope's mapping puts them.
#include "InteractionTestSupport.h"
#include "RunProgram.h"
#include "ScopeTestSupport.h"

#include "components/ComponentClasses.h"
#include "display/ZemScopeItems.h"
#include "pins/VokFormReader.h"
#include "pins/VokFormWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace scopetest;

namespace {

const std::string kExample = std::string(EXAMPLES_DIR) + "/cursors-scope.form";

std::string ExampleText() {
    std::ifstream file(kExample);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::unique_ptr<TVokComponent> Read(const std::string& text) {
    InitializeOnce();
    RegisterVokClasses();
    RegisterComponentClasses();
    return TVokFormReader(kExample).Read(text);
}

TZemScope& ScopeOf(TVokComponent& root) {
    return dynamic_cast<TZemScope&>(*root.FindComponent("Scope"));
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

TEST(ItemsForm, ReadsBindsAndWritesBackTheSame) {
    const std::string original = ExampleText();
    std::unique_ptr<TVokComponent> root = Read(original);
    TZemScope& scope = ScopeOf(*root);
    ASSERT_EQ(scope.GetCursors()->GetCount(), 2);
    TZemDisplayCursor* start = scope.GetCursors()->GetCursor(0);
    EXPECT_DOUBLE_EQ(start->GetPosition()->GetX(), 100.0);
    ASSERT_EQ(start->GetChannels()->GetCount(), 1);
    EXPECT_EQ(start->GetChannels()->GetLink(0)->GetChannel(), scope.GetChannel(0));
    const TZemDisplayCursorLink* span = scope.GetCursorLinks()->GetLink(0);
    EXPECT_EQ(span->GetBeginCursor(), start);
    EXPECT_EQ(span->GetEndCursor(), scope.GetCursors()->GetCursor(1));
    EXPECT_DOUBLE_EQ(span->GetMeasurementLine()->GetY(), 60.0);
    const TZemScopeChannelMarker* crest = scope.GetScopeChannel(0)->GetMarkers()->GetMarker(0);
    EXPECT_EQ(crest->GetPosition(), 50);
    EXPECT_EQ(crest->GetMarkerGroup(), scope.GetMarkerGroups()->GetGroup(0));

    // What is written reads back into the same description; the references go by index.
    const std::string written = TVokFormWriter().Write(*root);
    EXPECT_EQ(TVokFormWriter().Write(*Read(written)), written);
    for (const char* line : {"Position.X = 100.0", "ChannelIndex = 0", "BeginCursorIndex_ = 0",
                             "EndCursorIndex_ = 1", "MeasurementLine.Y = 60.0",
                             "MarkerGroupIndex = 0", "Position = 50", "Shape = msTriangleDown"}) {
        EXPECT_NE(written.find(line), std::string::npos) << line;
    }
    // The older names of the channel and group references read as indexes too.
    const std::string older = Replace(Replace(original, "ChannelIndex = 0", "Channel = 0"),
                                      "MarkerGroupIndex = 0", "MarkerGroup = 0");
    EXPECT_EQ(TVokFormWriter().Write(*Read(older)), written);
}

TEST(ItemsForm, FormRunShowsTheItemsWhereTheMappingPutsThem) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string picture = QDir(directory.path()).filePath("cursors.png").toStdString();
    std::string output;
    ASSERT_EQ(testrun::RunProgram(
                  FORM_RUN_PROGRAM,
                  kExample + " --enable Gen --seconds 1 --snapshot Scope=" + picture, output),
              0)
        << output;
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());

    // The same description laid out here, with the 1024-sample buffers the generator sends.
    std::unique_ptr<TVokComponent> root = Read(ExampleText());
    TZemScope& scope = ScopeOf(*root);
    scope.GetXAxis()->SetSampleCount(1024);
    scope.RenderPicture();
    const TZemScopeMapping mapping = scope.GetValueMapping();
    const int start = mapping.XPixel(100.0);
    const int end = mapping.XPixel(400.0);
    const TZemRect& view = mapping.m_dataRect;
    const QRect area(view.m_left, view.m_top, view.Width(), view.Height());
    // Both cursor lines (yellow), the selection between them (navy), the crest marker (lime).
    EXPECT_EQ(interactiontest::DensestLine(image.copy(QRect(start - 3, 0, 7, image.height())),
                                           0xFFFF00, false),
              3);
    EXPECT_EQ(interactiontest::DensestLine(image.copy(QRect(end - 3, 0, 7, image.height())),
                                           0xFFFF00, false),
              3);
    const QRect selection = interactiontest::InkBox(image, 0x000080, area);
    EXPECT_GE(selection.left(), start);
    EXPECT_LE(selection.right(), end);
    EXPECT_GT(selection.width(), (end - start) / 2);
    const QRect marker = interactiontest::InkBox(image, 0x00FF00, area.adjusted(0, 0, -60, 0));
    EXPECT_FALSE(marker.isEmpty());
}
