// Layout arithmetic of the save and print windows.
#include "report/report_layout.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

const ReportProportions Example{1.5, 1.25}; // R, K

TEST(SaveLayoutTest, ProportionalPartnersAndHeightSplit) {
    // Width 61 gives N(114.375) = 114; the diagram N(91.2) = 91 mm and the data block 23 mm.
    EXPECT_EQ(ProportionalHeightMm(61, Example, ReportPlacement::Start), 114);
    EXPECT_EQ(ProportionalHeightMm(61, Example, ReportPlacement::End), 114);
    EXPECT_EQ(SplitReportHeight(114, 1.25, ReportPlacement::Start).Graph, 91);
    EXPECT_EQ(SplitReportHeight(114, 1.25, ReportPlacement::Start).Data, 23);
    EXPECT_EQ(SplitReportHeight(114, 1.25, ReportPlacement::End).Total, 114);
    // The diagram alone: N(61 * 1.5) = N(91.5) = 92; the data block comes on top, N(0.25 * 92) = 23.
    EXPECT_EQ(ProportionalHeightMm(61, Example, ReportPlacement::Separate), 92);
    const HeightSplit separate = SplitReportHeight(92, 1.25, ReportPlacement::Separate);
    EXPECT_EQ(separate.Graph, 92);
    EXPECT_EQ(separate.Data, 23);
    EXPECT_EQ(separate.Total, 115);
    // Back from the height: N(114 / 1.875) = N(60.8) = 61; N(92 / 1.5) = N(61.33) = 61.
    EXPECT_EQ(ProportionalWidthMm(114, Example, ReportPlacement::Start), 61);
    EXPECT_EQ(ProportionalWidthMm(92, Example, ReportPlacement::Separate), 61);
    // A partner that comes out 0 is raised to 1: N(1 / 3) = 0.
    const ReportProportions tall{2.4, 1.25};
    EXPECT_EQ(ProportionalWidthMm(1, tall, ReportPlacement::Start), 1);
    EXPECT_EQ(ProportionalHeightMm(1, ReportProportions{0.1, 1.1}, ReportPlacement::Separate), 1);
}

TEST(SaveLayoutTest, PreviewFitsThePanelAndStacksTheBoxes) {
    struct Case {
        int H, W;
        ReportPlacement P;
        SavePreviewLayout Want;
    };
    // Panel 400 x 480: 398 x 478 inside. 114 x 61 is tall: s = 478 / 114.
    // 50 x 200 is wide: s = 398 / 200 = 1.99; diagram N(40) = 40 mm, data 10 mm.
    // Separate 92 x 61: total 115, s = 478 / 115.
    const Case cases[] = {
        {114, 61, ReportPlacement::Start, {{0, 1, 255, 96}, {0, 97, 255, 381}}},
        {114, 61, ReportPlacement::End, {{0, 382, 255, 96}, {0, 1, 255, 381}}},
        {50, 200, ReportPlacement::Start, {{0, 1, 398, 19}, {0, 20, 398, 79}}},
        {92, 61, ReportPlacement::Separate, {{0, 1, 253, 95}, {0, 96, 253, 382}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LayoutSavePreview(c.H, c.W, c.P, 1.25, 400, 480), c.Want) << c.H << "x" << c.W;
    }
}

TEST(SaveLayoutTest, SavedPicturePixelsFollowMillimetresAndResolution) {
    // 160 x 120 mm at 300 dpi: N(1889.76) x N(1417.32); diagram N(96) mm = N(1133.86) dots.
    const SavedPictureSize start = SavedPicturePixels(120, 160, ReportPlacement::Start, 1.25, 300);
    EXPECT_EQ(start, (SavedPictureSize{1890, 1134, 283, 1417, true, true}));
    const SavedPictureSize end = SavedPicturePixels(120, 160, ReportPlacement::End, 1.25, 300);
    EXPECT_FALSE(end.DataFirst);
    EXPECT_EQ(end.Total, 1417);
    // The diagram alone for Separate.
    const SavedPictureSize separate = SavedPicturePixels(120, 160, ReportPlacement::Separate, 1.25, 300);
    EXPECT_EQ(separate, (SavedPictureSize{1890, 1417, 0, 1417, false, true}));
    EXPECT_EQ(MmToDots(25.4, 72), 72);
}

TEST(SaveLayoutTest, SizeFieldsRefuseEmptyZeroAndOverlongNumbers) {
    const struct {
        const char* Text;
        SizeFieldVerdict Verdict;
        int Value;
    } cases[] = {
        {"", SizeFieldVerdict::Undo, 0},
        {"0", SizeFieldVerdict::Undo, 0},
        {"000", SizeFieldVerdict::Undo, 0},
        {"12", SizeFieldVerdict::Accept, 12},
        {"0400", SizeFieldVerdict::Accept, 400},
        {"2147483647", SizeFieldVerdict::Accept, 2147483647},
        {"2147483648", SizeFieldVerdict::NotANumber, 0},
        {"12a", SizeFieldVerdict::NotANumber, 0},
        {"-3", SizeFieldVerdict::NotANumber, 0},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(CheckSizeField(c.Text, value), c.Verdict) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
    EXPECT_TRUE(PassesSizeKey('7'));
    EXPECT_TRUE(PassesSizeKey(8));
    EXPECT_TRUE(PassesSizeKey(13));
    EXPECT_FALSE(PassesSizeKey(','));
    EXPECT_FALSE(PassesSizeKey('-'));
}

// The A4 printer of the example: printable page 4760 x 6814 dots at 600 dpi, paper 4961 x 7016.
PrinterPage A4(bool portrait) {
    if (portrait) {
        return {true, 4760, 6814, 4961, 7016, 600, 600};
    }
    return {false, 6814, 4760, 7016, 4961, 600, 600};
}

TEST(PrintLayoutTest, A4UprightSheet) {
    const PaperInfo paper = ShowPaper(A4(true));
    EXPECT_EQ(paper.PaperLabel, "Бумага 297x210");
    EXPECT_EQ(paper.OrientLabel, "Ориентация книжная");
    EXPECT_EQ(paper.LeftLabel, "Левое = 5");
    EXPECT_EQ(paper.RightLabel, "Правое = 5");
    EXPECT_EQ(paper.TopLabel, "Верхнее = 5");
    EXPECT_EQ(paper.BottomLabel, "Нижнее = 5");
    EXPECT_EQ(paper.PaperH100, 29700);
    EXPECT_EQ(paper.PaperW100, 21000);

    const SheetLayout sheet = LayoutSheet(A4(true), paper);
    EXPECT_EQ(sheet.Sheet, (Box{247, 8, 312, 446}));
    EXPECT_DOUBLE_EQ(sheet.PixPerMmV, 446.0 / 297);
    EXPECT_DOUBLE_EQ(sheet.PixPerMmH, 312.0 / 210);
    EXPECT_DOUBLE_EQ(sheet.DotToPixV, 446.0 / 6814);
    EXPECT_DOUBLE_EQ(sheet.DotToPixH, 312.0 / 4760);
    EXPECT_EQ(sheet.MaxHPix, 431);  // N(287 * 446 / 297)
    EXPECT_EQ(sheet.MaxWPix, 297);  // N(200 * 312 / 210)
    EXPECT_EQ(sheet.MarginTPix, 8); // N(7.51)
    EXPECT_EQ(sheet.MarginLPix, 7); // N(7.43)

    const PaperInfo landscape = ShowPaper(A4(false));
    EXPECT_EQ(landscape.PaperLabel, "Бумага 210x297");
    EXPECT_EQ(landscape.OrientLabel, "Ориентация альбомная");
    EXPECT_EQ(LayoutSheet(A4(false), landscape).Sheet, (Box{180, 75, 446, 312}));
}

TEST(PrintLayoutTest, NoPrinterGivesNoSheetInsteadOfDividingByZero) {
    const PrinterPage none{};
    const PaperInfo paper = ShowPaper(none);
    EXPECT_EQ(paper.PaperLabel, "Бумага 0x0");
    const SheetLayout sheet = LayoutSheet(none, paper);
    EXPECT_EQ(sheet.Sheet, Box{});
    EXPECT_EQ(sheet.PixPerMmH, 0);
    // Fitting keeps the fields as they are.
    EXPECT_EQ(FitSizeFields({165, 165}, 0, 0, false, true, true, sheet, Example), (ReportSize{165, 165}));
}

TEST(PrintLayoutTest, FitSizeFieldsToTheSheet) {
    const SheetLayout portrait = LayoutSheet(A4(true), ShowPaper(A4(true)));
    const SheetLayout landscape = LayoutSheet(A4(false), ShowPaper(A4(false)));
    const struct {
        ReportSize In;
        int L, T;
        bool Prop, Paper, Portrait;
        ReportSize Want;
    } cases[] = {
        // Portrait, proportional, fitted: width 200 mm, height N(200 * 1.875) = 375.
        {{165, 165}, 0, 0, true, true, true, {375, 200}},
        {{165, 165}, 20, 0, true, true, true, {338, 180}}, // N(337.5) = 338
        // Landscape: height 200 mm, width N(200 / 1.875) = N(106.67) = 107.
        {{165, 165}, 0, 0, true, true, false, {200, 107}},
        // Not proportional: both from the sheet less the offsets (usable 287 x 200 / 200 x 287).
        {{165, 165}, 10, 20, false, true, true, {267, 190}},
        {{165, 165}, 10, 20, false, true, false, {180, 277}},
        // Not fitted: the proportion alone, or nothing.
        {{165, 100}, 0, 0, true, false, true, {188, 100}},
        {{165, 100}, 0, 0, false, false, true, {165, 100}},
        // Offsets beyond the paper: never below 1 mm.
        {{165, 165}, 300, 0, false, true, true, {287, 1}},
    };
    for (const auto& c : cases) {
        const SheetLayout& sheet = c.Portrait ? portrait : landscape;
        EXPECT_EQ(FitSizeFields(c.In, c.L, c.T, c.Prop, c.Paper, c.Portrait, sheet, Example), c.Want)
            << c.L << " " << c.T << " " << c.Prop << c.Paper << c.Portrait;
    }
}

TEST(PrintLayoutTest, PreviewBoxesWithOffsetsCentredAndSwapped) {
    const SheetLayout sheet = LayoutSheet(A4(true), ShowPaper(A4(true)));
    // 150 x 100 mm: width N(148.57) = 149, diagram N(150 * 446 / 297 / 1.25) = N(180.2) = 180,
    // data block N(0.25 * 180) = 45.
    const PrintPreviewLayout offset =
        LayoutPrintPreview({150, 100}, 10, 20, false, ReportPlacement::Start, 1.25, sheet);
    EXPECT_EQ(offset.Data, (Box{7 + 15, 8 + 30, 149, 45}));
    EXPECT_EQ(offset.Graph, (Box{22, 38 + 45, 149, 180}));

    // Centred in the usable 297 x 431: dx = N(74) , dy = N(103); offsets are ignored.
    const PrintPreviewLayout centred =
        LayoutPrintPreview({150, 100}, 10, 20, true, ReportPlacement::Start, 1.25, sheet);
    EXPECT_EQ(centred.Data, (Box{7 + 74, 8 + 103, 149, 45}));
    EXPECT_EQ(centred.Graph.Top, 8 + 103 + 45);
    const PrintPreviewLayout centredEnd =
        LayoutPrintPreview({150, 100}, 0, 0, true, ReportPlacement::End, 1.25, sheet);
    EXPECT_EQ(centredEnd.Graph.Top, 111);
    EXPECT_EQ(centredEnd.Data.Top, 111 + 180);

    // A report larger than the usable area gets a negative offset.
    const PrintPreviewLayout large =
        LayoutPrintPreview({400, 300}, 0, 0, true, ReportPlacement::Start, 1.25, sheet);
    EXPECT_LT(large.Data.Left, sheet.MarginLPix);
    EXPECT_LT(large.Data.Top, sheet.MarginTPix);

    // Swapping: the box now first takes the other's top.
    PrintPreviewLayout swapped = offset;
    SwapPrintBoxes(swapped, ReportPlacement::End);
    EXPECT_EQ(swapped.Graph.Top, 38);
    EXPECT_EQ(swapped.Data.Top, 38 + 180);
    SwapPrintBoxes(swapped, ReportPlacement::Start);
    EXPECT_EQ(swapped, offset);
}

TEST(PrintLayoutTest, QuestionWhenTheReportExceedsThePaperLessMargins) {
    const PaperInfo paper = ShowPaper(A4(true)); // usable 287 x 200 mm
    EXPECT_TRUE(ExceedsPaper({400, 200}, paper));
    EXPECT_FALSE(ExceedsPaper({287, 200}, paper));
    EXPECT_TRUE(ExceedsPaper({288, 200}, paper));
    EXPECT_TRUE(ExceedsPaper({287, 201}, paper));
}

TEST(PrintLayoutTest, PrintedReportInPrinterDots) {
    // 150 x 100 mm at 600 dpi: width N(2362.2) = 2362, diagram 120 mm = N(2834.6) = 2835 dots,
    // data block N(0.25 * 2835) = N(708.75) = 709; margin N(118.11) = 118; L 10 mm = 236, T 20 = 472.
    const PrintedReport offset =
        PlacePrintedReport({150, 100}, 10, 20, false, ReportPlacement::Start, 1.25, A4(true));
    EXPECT_EQ(offset.Data, (Box{354, 590, 2362, 709}));
    EXPECT_EQ(offset.Graph, (Box{354, 1299, 2362, 2835}));
    // Centred in the paper less the margins: N((4961 - 236 - 2362) / 2) = N(1181.5) = 1182,
    // N((7016 - 236 - 2835 - 709) / 2) = 1618.
    const PrintedReport centred =
        PlacePrintedReport({150, 100}, 10, 20, true, ReportPlacement::End, 1.25, A4(true));
    EXPECT_EQ(centred.Graph, (Box{118 + 1182, 118 + 1618, 2362, 2835}));
    EXPECT_EQ(centred.Data.Top, 118 + 1618 + 2835);
}

} // namespace
} // namespace kelvora
