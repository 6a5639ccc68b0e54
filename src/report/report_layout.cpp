#include "report/report_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kelvora {

int MmToDots(double mm, double dotsPerInch) {
    return NearestInt(static_cast<long double>(mm) * dotsPerInch / MmPerInch);
}

SizeFieldVerdict CheckSizeField(const std::string& text, int& value) {
    if (text.empty()) {
        return SizeFieldVerdict::Undo;
    }
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < 0) {
        return SizeFieldVerdict::NotANumber;
    }
    if (parsed == 0) {
        return SizeFieldVerdict::Undo;
    }
    value = parsed;
    return SizeFieldVerdict::Accept;
}

bool PassesSizeKey(char typed) {
    return typed == 8 || typed == 13 || (typed >= '0' && typed <= '9');
}

int ProportionalHeightMm(int widthMm, const ReportProportions& p, ReportPlacement placement) {
    const long double factor = placement == ReportPlacement::Separate
                                   ? static_cast<long double>(p.AspectHW)
                                   : static_cast<long double>(p.HeightFactor) * p.AspectHW;
    return std::max(1, NearestInt(widthMm * factor));
}

int ProportionalWidthMm(int heightMm, const ReportProportions& p, ReportPlacement placement) {
    const long double factor = placement == ReportPlacement::Separate
                                   ? static_cast<long double>(p.AspectHW)
                                   : static_cast<long double>(p.AspectHW) * p.HeightFactor;
    return std::max(1, NearestInt(heightMm / factor));
}

HeightSplit SplitReportHeight(int heightMm, double heightFactor, ReportPlacement placement) {
    HeightSplit split;
    if (placement == ReportPlacement::Separate) {
        split.Graph = heightMm;
        split.Data = NearestInt((static_cast<long double>(heightFactor) - 1) * heightMm);
        split.Total = split.Graph + split.Data;
    } else {
        split.Graph = NearestInt(heightMm / static_cast<long double>(heightFactor));
        split.Data = heightMm - split.Graph;
        split.Total = heightMm;
    }
    return split;
}

void StackBoxes(SavePreviewLayout& layout, ReportPlacement placement) {
    layout.Data.Left = 0;
    layout.Graph.Left = 0;
    if (placement == ReportPlacement::End) {
        layout.Graph.Top = 1;
        layout.Data.Top = layout.Graph.Height + 1;
    } else {
        layout.Data.Top = 1;
        layout.Graph.Top = layout.Data.Height + 1;
    }
}

SavePreviewLayout LayoutSavePreview(int heightMm, int widthMm, ReportPlacement placement, double heightFactor,
                                    int panelWidth, int panelHeight) {
    const HeightSplit split = SplitReportHeight(heightMm, heightFactor, placement);
    const double ph = panelHeight - 2;
    const double pw = panelWidth - 2;
    SavePreviewLayout layout;
    if (split.Total <= 0 || widthMm <= 0 || ph <= 0 || pw <= 0) {
        return layout;
    }
    const double s = static_cast<double>(split.Total) / widthMm > ph / pw ? ph / split.Total : pw / widthMm;
    layout.Graph.Width = static_cast<int>(std::floor(widthMm * s));
    layout.Data.Width = layout.Graph.Width;
    layout.Graph.Height = static_cast<int>(std::floor(split.Graph * s));
    layout.Data.Height = static_cast<int>(std::floor(split.Data * s));
    StackBoxes(layout, placement);
    return layout;
}

SavedPictureSize SavedPicturePixels(int heightMm, int widthMm, ReportPlacement placement, double heightFactor,
                                    int dotsPerInch) {
    SavedPictureSize size;
    size.Width = MmToDots(widthMm, dotsPerInch);
    if (placement == ReportPlacement::Separate) {
        size.HasData = false;
        size.GraphHeight = MmToDots(heightMm, dotsPerInch);
        size.DataHeight = 0;
        size.Total = size.GraphHeight;
        return size;
    }
    const HeightSplit split = SplitReportHeight(heightMm, heightFactor, placement);
    size.Total = MmToDots(split.Total, dotsPerInch);
    size.GraphHeight = MmToDots(split.Graph, dotsPerInch);
    size.DataHeight = size.Total - size.GraphHeight;
    size.DataFirst = placement == ReportPlacement::Start;
    return size;
}

namespace {

std::string Utf8(const char8_t* text) {
    return std::string(reinterpret_cast<const char*>(text));
}

} // namespace

PaperInfo ShowPaper(const PrinterPage& page) {
    PaperInfo info;
    const long double hmm = page.DpiY > 0 ? page.PaperH * MmPerInch / static_cast<long double>(page.DpiY) : 0;
    const long double wmm = page.DpiX > 0 ? page.PaperW * MmPerInch / static_cast<long double>(page.DpiX) : 0;
    info.PaperH100 = NearestInt(hmm) * 100.0;
    info.PaperW100 = NearestInt(wmm) * 100.0;
    info.PaperLabel =
        Utf8(u8"Бумага ") + std::to_string(NearestInt(hmm)) + "x" + std::to_string(NearestInt(wmm));
    info.OrientLabel = page.Portrait ? Utf8(u8"Ориентация книжная") : Utf8(u8"Ориентация альбомная");
    const std::string margin = std::to_string(PageMarginMm);
    info.LeftLabel = Utf8(u8"Левое = ") + margin;
    info.RightLabel = Utf8(u8"Правое = ") + margin;
    info.TopLabel = Utf8(u8"Верхнее = ") + margin;
    info.BottomLabel = Utf8(u8"Нижнее = ") + margin;
    return info;
}

SheetLayout LayoutSheet(const PrinterPage& page, const PaperInfo& paper) {
    constexpr int Area = 446;
    constexpr int AreaLeft = 180;
    constexpr int AreaTop = 8;
    SheetLayout s;
    if (!page.IsUsable() || paper.PaperH100 <= 0 || paper.PaperW100 <= 0) {
        return s; // nothing to lay out on: every factor stays 0
    }
    if (page.Portrait) {
        s.Sheet.Height = Area;
        s.Sheet.Top = AreaTop;
        s.Sheet.Width = NearestInt(static_cast<long double>(page.PageW) * Area / page.PageH);
        s.Sheet.Left = NearestInt((Area - s.Sheet.Width) * 0.5L) + AreaLeft;
    } else {
        s.Sheet.Width = Area;
        s.Sheet.Left = AreaLeft;
        s.Sheet.Height = NearestInt(static_cast<long double>(page.PageH) * Area / page.PageW);
        s.Sheet.Top = NearestInt((Area - s.Sheet.Height) * 0.5L) + AreaTop;
    }
    s.DotToPixV = static_cast<double>(s.Sheet.Height) / page.PageH;
    s.DotToPixH = static_cast<double>(s.Sheet.Width) / page.PageW;
    s.PixPerMmV = s.Sheet.Height * 100.0 / paper.PaperH100;
    s.PixPerMmH = s.Sheet.Width * 100.0 / paper.PaperW100;
    const long double margins = 2 * PageMarginMm * 100.0L;
    s.MaxHPix = NearestInt((paper.PaperH100 - margins) * s.PixPerMmV / 100);
    s.MaxWPix = NearestInt((paper.PaperW100 - margins) * s.PixPerMmH / 100);
    s.MarginTPix = NearestInt(PageMarginMm * 100.0L * s.PixPerMmV / 100);
    s.MarginLPix = NearestInt(PageMarginMm * 100.0L * s.PixPerMmH / 100);
    return s;
}

ReportSize FitSizeFields(ReportSize size, int leftMm, int topMm, bool proportional, bool fitPaper,
                         bool portrait, const SheetLayout& sheet, const ReportProportions& p) {
    const bool canFit = fitPaper && sheet.PixPerMmH > 0 && sheet.PixPerMmV > 0;
    auto usableW = [&] {
        return std::max(1, NearestInt(sheet.MaxWPix / static_cast<long double>(sheet.PixPerMmH)) - leftMm);
    };
    auto usableH = [&] {
        return std::max(1, NearestInt(sheet.MaxHPix / static_cast<long double>(sheet.PixPerMmV)) - topMm);
    };
    if (proportional && portrait) {
        if (canFit) {
            size.W = usableW();
        }
        size.H = ProportionalHeightMm(size.W, p, ReportPlacement::Start);
    } else if (proportional) {
        if (canFit) {
            size.H = usableH();
        }
        size.W = ProportionalWidthMm(size.H, p, ReportPlacement::Start);
    } else if (canFit) {
        size.H = usableH();
        size.W = usableW();
    }
    return size;
}

void SwapPrintBoxes(PrintPreviewLayout& layout, ReportPlacement placement) {
    if (placement == ReportPlacement::Start) {
        layout.Data.Top = layout.Graph.Top;
        layout.Graph.Top = layout.Data.Top + layout.Data.Height;
    } else if (placement == ReportPlacement::End) {
        layout.Graph.Top = layout.Data.Top;
        layout.Data.Top = layout.Graph.Top + layout.Graph.Height;
    }
}

PrintPreviewLayout LayoutPrintPreview(ReportSize size, int leftMm, int topMm, bool centre,
                                      ReportPlacement placement, double heightFactor,
                                      const SheetLayout& sheet) {
    PrintPreviewLayout l;
    l.Graph.Width = NearestInt(size.W * static_cast<long double>(sheet.PixPerMmH));
    l.Data.Width = l.Graph.Width;
    l.Graph.Height = NearestInt(size.H * static_cast<long double>(sheet.PixPerMmV) / heightFactor);
    l.Data.Height = NearestInt((static_cast<long double>(heightFactor) - 1) * l.Graph.Height);
    int dx = 0;
    int dy = 0;
    if (centre) {
        dx = NearestInt((sheet.MaxWPix - l.Graph.Width) * 0.5L);
        dy = NearestInt((sheet.MaxHPix - l.Graph.Height - l.Data.Height) * 0.5L);
    } else {
        dx = NearestInt(leftMm * static_cast<long double>(sheet.PixPerMmH));
        dy = NearestInt(topMm * static_cast<long double>(sheet.PixPerMmV));
    }
    l.Data.Left = sheet.MarginLPix + dx;
    l.Graph.Left = l.Data.Left;
    if (placement == ReportPlacement::End) {
        l.Graph.Top = sheet.MarginTPix + dy;
        l.Data.Top = l.Graph.Top + l.Graph.Height;
    } else {
        l.Data.Top = sheet.MarginTPix + dy;
        l.Graph.Top = l.Data.Top + l.Data.Height;
    }
    return l;
}

bool ExceedsPaper(ReportSize size, const PaperInfo& paper) {
    return size.H * 100.0 > paper.PaperH100 - 1000 || size.W * 100.0 > paper.PaperW100 - 1000;
}

PrintedReport PlacePrintedReport(ReportSize size, int leftMm, int topMm, bool centre,
                                 ReportPlacement placement, double heightFactor, const PrinterPage& page) {
    PrintedReport r;
    r.Graph.Width = MmToDots(size.W, page.DpiX);
    r.Data.Width = r.Graph.Width;
    r.Graph.Height = MmToDots(size.H / heightFactor, page.DpiY);
    r.Data.Height = NearestInt((static_cast<long double>(heightFactor) - 1) * r.Graph.Height);
    const int marginX = MmToDots(PageMarginMm, page.DpiX);
    const int marginY = MmToDots(PageMarginMm, page.DpiY);
    int dx = 0;
    int dy = 0;
    if (centre) {
        dx = NearestInt((page.PaperW - 2 * marginX - r.Graph.Width) * 0.5L);
        dy = NearestInt((page.PaperH - 2 * marginY - r.Graph.Height - r.Data.Height) * 0.5L);
    } else {
        dx = MmToDots(leftMm, page.DpiX);
        dy = MmToDots(topMm, page.DpiY);
    }
    r.Data.Left = marginX + dx;
    r.Graph.Left = r.Data.Left;
    if (placement == ReportPlacement::End) {
        r.Graph.Top = marginY + dy;
        r.Data.Top = r.Graph.Top + r.Graph.Height;
    } else {
        r.Data.Top = marginY + dy;
        r.Graph.Top = r.Data.Top + r.Data.Height;
    }
    return r;
}

} // namespace kelvora
