// Settings files found by fuzzing: whatever they hold, the style read draws a diagram.
#include "diagram/recording_canvas.h"
#include "diagram/settings_file.h"
#include "our_graph_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kelvora {
namespace {

// A font size of 2147483647 points was taken as it was; drawing the axes then overflowed the text height
// (and a real canvas would have asked for a font two billion points high).
TEST(SettingsFuzzRegression, FontSizesAreClampedToWhatTheFontDialogOffers) {
    const test::WorkFolder folder;
    struct Case {
        int Written;
        int Read;
    };
    const Case cases[] = {{INT_MAX, MaxFontSize},     {MaxFontSize + 1, MaxFontSize},
                          {MaxFontSize, MaxFontSize}, {12, 12},
                          {0, MinFontSize},           {INT_MIN, MinFontSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        TAnyGraph written(500, 600);
        written.OldFont.SetSize(c.Written);
        written.NewFont.SetSize(c.Written);
        written.NetFont.SetSize(c.Written);
        const auto file = folder.Write(SettingsFileName, SettingsText(WindowBounds{}, written));

        WindowBounds bounds;
        TAnyGraph graph(500, 600);
        ASSERT_TRUE(ReadSettings(file, bounds, graph));
        EXPECT_EQ(graph.OldFont.Size(), c.Read);
        EXPECT_EQ(graph.NewFont.Size(), c.Read);
        EXPECT_EQ(graph.NetFont.Size(), c.Read);
        RecordingCanvas canvas;
        graph.DrawAxes(canvas, 0, 0);
        EXPECT_FALSE(canvas.Texts().empty());
    }
}

} // namespace
} // namespace kelvora
