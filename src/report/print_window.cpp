/*
 * Prints a graph's report, and runs the window where its size, offsets and placement on the sheet
 * are chosen with a preview. When the window is shown or the page setup changes, ShowPaper,
 * LayoutSheet, FitSizeFields and LayoutPreview run in that order, since each step uses what the
 * earlier ones left in Paper_, Sheet_ or the edit fields. Changes to single controls rerun just
 * the end of that chain. Printer_ is the shared source of the page measures, and the Last texts
 * keep the values that an edit field falls back to. PrintBtnClick reads the fields and either
 * calls PrintReport or, with no printer installed, writes a PDF file.
 */
#include "report/print_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "report/picture_box.h"

namespace kelvora {

namespace {

// The parent widget owns the label, so callers that never change its text can drop the pointer.
QLabel* Label(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QString U8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

PrinterPage ReadPrinterPage(const QPrinter& printer) {
    PrinterPage page;
    const QPageLayout layout = printer.pageLayout();
    const int resolution = printer.resolution();
    // Without a resolution or a valid layout no pixel size can be worked out, so the page goes
    // back with its initial values; callers test it with IsUsable before printing.
    if (resolution <= 0 || !layout.isValid()) {
        return page;
    }
    // The paint rectangle leaves out the margins and the full one is the whole paper. Both are in
    // device pixels: at 300 dpi a sheet 210 mm wide is 210 / 25.4 * 300, about 2480 pixels.
    const QRect paint = layout.paintRectPixels(resolution);
    const QRect full = layout.fullRectPixels(resolution);
    page.Portrait = layout.orientation() == QPageLayout::Portrait;
    page.PageW = paint.width();
    page.PageH = paint.height();
    page.PaperW = full.width();
    page.PaperH = full.height();
    // QPrinter gives one resolution, which serves for both axes.
    page.DpiX = resolution;
    page.DpiY = resolution;
    return page;
}

void PrintReport(QPrinter& printer, const TAnyGraph& screen, const ReportProportions& proportions,
                 ReportSize size, int leftMm, int topMm, bool centre, ReportPlacement placement) {
    const PrinterPage page = ReadPrinterPage(printer);
    if (!page.IsUsable()) {
        throw ReportError("Принтер не сообщил размер листа: печать невозможна");
    }
    const PrintedReport r =
        PlacePrintedReport(size, leftMm, topMm, centre, placement, proportions.HeightFactor, page);
    // The size in pixels grows with the resolution, so a size that prints at 300 dpi can be
    // refused on a finer printer: 700 mm is about 8268 pixels at 300 dpi but 33071 at 1200. The
    // test comes before any picture is drawn.
    constexpr int MaxSide = 32767;
    if (r.Graph.Width > MaxSide || r.Graph.Height > MaxSide) {
        throw ReportError("Картинка слишком велика для печати");
    }
    // The report is a separate graph scaled to the printed size, so the one on the screen, which
    // is const here, stays as it is. ScaleFrom takes the height before the width.
    TRepGraph report(screen);
    if (!report.ScaleFrom(screen, r.Graph.Height, r.Graph.Width)) {
        throw ReportError("Картинка слишком мала: у графика не остаётся поля для кривых");
    }
    QImagePicture data;
    QImagePicture graph;
    report.DrawReport(data, graph, true);

    // Positions are measured from the paper's corner, whatever the printer cannot reach.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw ReportError("Не удалось начать печать");
    }
    // Drawn at a point and not into a rectangle, the picture is not stretched: it was already made
    // at the printer's pixel size.
    painter.drawImage(QPoint(r.Graph.Left, r.Graph.Top), graph.Image());
    const QImage& block = data.Image();
    // Only the height decides. A block that fits is drawn pixel for pixel and keeps its lettering
    // sharp; a taller one, say 900 pixels where 600 are reserved, is squeezed into the reserved
    // rectangle with smoothing.
    if (block.height() <= r.Data.Height) {
        painter.drawImage(QPoint(r.Data.Left, r.Data.Top), block);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(r.Data.Left, r.Data.Top, r.Data.Width, r.Data.Height), block);
    }
    // Ending the painter finishes the job, so a failure can still show up here after all the
    // drawing calls have gone through.
    if (!painter.end()) {
        throw ReportError("Не удалось завершить печать");
    }
}

TPrintFrm::TPrintFrm(QWidget* parent)
    : ReportWindow(parent, QStringLiteral("Печать"), 640, 464), // FormCreate
      Printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The dialogs sit behind replaceable function members, so the click handlers can run with
    // other answers and without opening a window. Each returns true only when the user accepted.
    RunPageSetup = [](QWidget* parent, QPrinter& printer) {
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    RunPrintDialog = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    PrintersInstalled = [] { return !QPrinterInfo::availablePrinters().isEmpty(); };
    AskPdfFileName = [](QWidget* parent) {
        QString name = QFileDialog::getSaveFileName(parent, QStringLiteral("Печать в файл PDF"), QString(),
                                                    QStringLiteral("Документ PDF (*.pdf)"));
        // A cancelled dialog gives an empty name, which must stay empty because PrintBtnClick
        // takes it as a cancel. Otherwise "report" becomes "report.pdf", while "report.PDF" is
        // kept.
        if (!name.isEmpty() && !name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            name += QStringLiteral(".pdf");
        }
        return name;
    };

    auto* rgComp = new QGroupBox(QStringLiteral(" Хим.состав  "), this);
    rgComp->setGeometry(8, 8, 153, 57);
    rgCompItems[0] = new QRadioButton(QStringLiteral("В начале"), rgComp);
    rgCompItems[0]->setGeometry(8, GroupCaptionTop, 140, 17);
    rgCompItems[1] = new QRadioButton(QStringLiteral("В конце"), rgComp);
    rgCompItems[1]->setGeometry(8, GroupCaptionTop + 18, 140, 17);
    rgCompItems[0]->setChecked(true);

    gbSize = new QGroupBox(this);
    gbSize->setGeometry(8, 68, 153, 276);
    Label(gbSize, QStringLiteral("Размер картинки, мм:"), 8, 4);
    leHAll = LabelledDigitsEdit(gbSize, QStringLiteral("Высота "), 60, 20, 49, 21);
    leHAll->setText(LastH_);
    // Height and width start disabled because chbPaper starts checked; chbPaperClick keeps the two
    // in step afterwards.
    leHAll->setEnabled(false);
    leW = LabelledDigitsEdit(gbSize, QStringLiteral("Ширина "), 60, 41, 49, 21);
    leW->setText(LastW_);
    leW->setEnabled(false);
    chbProp = new QCheckBox(QStringLiteral("Пропорциональная"), gbSize);
    chbProp->setGeometry(8, 65, 140, 17);
    chbProp->setChecked(true);
    chbPaper = new QCheckBox(QStringLiteral("По размеру листа"), gbSize);
    chbPaper->setGeometry(8, 82, 140, 17);
    chbPaper->setChecked(true);
    labPaper = Label(gbSize, QString(), 8, 110);
    labOrient = Label(gbSize, QString(), 8, 126);
    Label(gbSize, QStringLiteral("Поля, мм:"), 8, 142);
    labL = Label(gbSize, QString(), 14, 158);
    labT = Label(gbSize, QString(), 80, 158);
    labR = Label(gbSize, QString(), 14, 174);
    labB = Label(gbSize, QString(), 80, 174);
    Label(gbSize, QStringLiteral("Дополн. отступы, мм:"), 8, 200);
    leL = LabelledDigitsEdit(gbSize, QStringLiteral("Слева "), 42, 216, 30, 21);
    leL->setText(LastL_);
    leT = LabelledDigitsEdit(gbSize, QStringLiteral("Cверху "), 116, 216, 30, 21);
    leT->setText(LastT_);
    chbCentre = new QCheckBox(QStringLiteral("По центру"), gbSize);
    chbCentre->setGeometry(8, 240, 100, 17);

    labPrinter = new QLabel(this);
    labPrinter->setGeometry(8, 344, 158, 14);
    labPrinter->hide();

    PgPrmBtn = DialogButton(this, QStringLiteral("Параметры страницы"), 16, 358, 129);
    PrintBtn = DialogButton(this, QStringLiteral("Печать"), 40, 384, 85);
    CloseBtn = DialogButton(this, QStringLiteral("Закрыть"), 40, 410, 85);
    HelpBtn = DialogButton(this, QStringLiteral("Помощь"), 40, 436, 85);

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(168, 0, 3, 463);

    pSheet = new QWidget(this);
    pSheet->setAutoFillBackground(true);
    QPalette sheetPalette = pSheet->palette();
    sheetPalette.setColor(QPalette::Window, Qt::white);
    pSheet->setPalette(sheetPalette);
    pSheet->setGeometry(248, 8, 315, 446);
    pbPrData = new PictureBox(pSheet);
    pbPrData->setGeometry(24, 16, 273, 89);
    pbPrGraph = new PictureBox(pSheet);
    pbPrGraph->setGeometry(24, 144, 273, 281);
    SetPreviewBoxes(pbPrData, pbPrGraph);

    // The handlers hang on clicked and editingFinished, which Qt emits for the user's actions and
    // not for setChecked or setText. SetField can therefore rewrite a field from inside a handler
    // without starting another one.
    for (QRadioButton* item : rgCompItems) {
        connect(item, &QRadioButton::clicked, this, [this] { rgCompClick(); });
    }
    connect(chbProp, &QCheckBox::clicked, this, [this] { chbPropClick(); });
    connect(chbPaper, &QCheckBox::clicked, this, [this] { chbPaperClick(); });
    connect(chbCentre, &QCheckBox::clicked, this, [this] { chbCentreClick(); });
    connect(leHAll, &QLineEdit::editingFinished, this, [this] { leHAllExit(); });
    connect(leW, &QLineEdit::editingFinished, this, [this] { leWExit(); });
    connect(leL, &QLineEdit::editingFinished, this, [this] { leLExit(leL); });
    connect(leT, &QLineEdit::editingFinished, this, [this] { leLExit(leT); });
    connect(PgPrmBtn, &QPushButton::clicked, this, [this] { PgPrmBtnClick(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    ConnectCloseAndHelp(CloseBtn, HelpBtn);
    FitCaptions(this);
}

TPrintFrm::~TPrintFrm() = default;

bool TPrintFrm::PrinterUsable() const {
    return ReadPrinterPage(*Printer_).IsUsable();
}

void TPrintFrm::FormShow() {
    Shown_ = true;
    // Without an installed printer the report goes into a PDF file on an A4 sheet.
    const bool noPrinter = !PrintersInstalled();
    // The PDF defaults are set only on entering this mode, so a page format chosen later in the
    // page setup survives the next showing of the window.
    if (noPrinter && !NoPrinter_) {
        Printer_->setOutputFormat(QPrinter::PdfFormat);
        Printer_->setResolution(300);
        Printer_->setPageSize(QPageSize(QPageSize::A4));
        Printer_->setPageOrientation(QPageLayout::Portrait);
    }
    NoPrinter_ = noPrinter;
    labPrinter->setText(NoPrinter_ ? QStringLiteral("Нет принтера: печать в PDF") : QString());
    labPrinter->setVisible(NoPrinter_);
    labPrinter->adjustSize();
    PrintBtn->setText(NoPrinter_ ? QStringLiteral("Печать в PDF") : QStringLiteral("Печать"));

    // Without a preview there is nothing to lay out, but the printer caption and the button text
    // are already set by then.
    if (!StartPreview()) {
        return;
    }
    ShowPaper();
    LayoutSheet();
    FitSizeFields();
    LayoutPreview();
    rgCompItems[0]->setFocus();
}

// The number is cast to ReportPlacement by the callers, so the order of the radio buttons must
// follow the values of that enumeration.
int TPrintFrm::Placement() const {
    return rgCompItems[1]->isChecked() ? 1 : 0;
}

// Returns a reference so that callers can also store through it. Any field other than leHAll, leW
// and leL ends up at LastT_, so a new edit field needs its own branch here.
QString& TPrintFrm::LastText(QLineEdit* field) {
    return field == leHAll ? LastH_ : field == leW ? LastW_ : field == leL ? LastL_ : LastT_;
}

// Stores the text as the last good one as well, so a later fallback gives this value and not an
// older one.
void TPrintFrm::SetField(QLineEdit* field, int value) {
    LastText(field) = QString::number(value);
    field->setText(LastText(field));
}

bool TPrintFrm::TakeField(QLineEdit* field, int& value) {
    return ReadSizeField(field, LastText(field), value);
}

// Reads a field without changing it, even while it is half edited. Text that CheckSizeField does
// not accept gives way to the last good text, and the result is raised to floor: "0" gives 0 for
// an offset (floor 0) but 1 for a size (floor 1), which keeps sizes above zero in the layout.
int TPrintFrm::FieldValue(QLineEdit* field, int floor) {
    int value = 0;
    const std::string text = field->text().toStdString();
    if (text == "0" || CheckSizeField(text, value) == SizeFieldVerdict::Accept) {
        return std::max(value, floor);
    }
    value = 0;
    CheckSizeField(LastText(field).toStdString(), value);
    return std::max(value, floor);
}

void TPrintFrm::ShowPaper() {
    // The qualified name is needed: inside the class, plain ShowPaper means this method, which
    // hides the free function. LayoutSheet and FitSizeFields do the same.
    Paper_ = kelvora::ShowPaper(ReadPrinterPage(*Printer_));
    labPaper->setText(U8(Paper_.PaperLabel));
    labOrient->setText(U8(Paper_.OrientLabel));
    labL->setText(U8(Paper_.LeftLabel));
    labR->setText(U8(Paper_.RightLabel));
    labT->setText(U8(Paper_.TopLabel));
    labB->setText(U8(Paper_.BottomLabel));
    FitCaptions(this);
}

void TPrintFrm::LayoutSheet() {
    Sheet_ = kelvora::LayoutSheet(ReadPrinterPage(*Printer_), Paper_);
    // A sheet without width means that the page could not be laid out; the white panel then keeps
    // its earlier place.
    if (Sheet_.Sheet.Width > 0) {
        pSheet->setGeometry(Sheet_.Sheet.Left, Sheet_.Sheet.Top, Sheet_.Sheet.Width, Sheet_.Sheet.Height);
    }
}

void TPrintFrm::FitSizeFields() {
    // ReportSize holds the height first and the width second, here and in the other braces of this
    // window.
    const ReportSize in{FieldValue(leHAll, 1), FieldValue(leW, 1)};
    const ReportSize out = kelvora::FitSizeFields(in, FieldValue(leL, 0), FieldValue(leT, 0),
                                                  chbProp->isChecked(), chbPaper->isChecked(),
                                                  ReadPrinterPage(*Printer_).Portrait, Sheet_, Proportions());
    // Both fields are written back even if only an offset or a checkbox changed, since the fitted
    // size may differ from what was typed.
    SetField(leHAll, out.H);
    SetField(leW, out.W);
}

void TPrintFrm::LayoutPreview() {
    if (Sheet_.PixPerMmH <= 0) {
        return; // no sheet to lay out on
    }
    const ReportSize size{FieldValue(leHAll, 1), FieldValue(leW, 1)};
    const PrintPreviewLayout l =
        LayoutPrintPreview(size, FieldValue(leL, 0), FieldValue(leT, 0), chbCentre->isChecked(),
                           static_cast<ReportPlacement>(Placement()), HeightFactor, Sheet_);
    ShowPreview(l.Data, l.Graph, true);
}

// Changing the placement only moves the two preview boxes on the sheet. Their sizes and pictures
// stay, so no new preview is drawn.
void TPrintFrm::rgCompClick() {
    PrintPreviewLayout l;
    const QRect data = pbPrData->geometry();
    const QRect graph = pbPrGraph->geometry();
    l.Data = {data.left(), data.top(), data.width(), data.height()};
    l.Graph = {graph.left(), graph.top(), graph.width(), graph.height()};
    SwapPrintBoxes(l, static_cast<ReportPlacement>(Placement()));
    pbPrData->move(l.Data.Left, l.Data.Top);
    pbPrGraph->move(l.Graph.Left, l.Graph.Top);
}

void TPrintFrm::chbPaperClick() {
    leHAll->setEnabled(!chbPaper->isChecked());
    leW->setEnabled(!chbPaper->isChecked());
    FitSizeFields();
    LayoutPreview();
}

void TPrintFrm::chbPropClick() {
    FitSizeFields();
    LayoutPreview();
}

void TPrintFrm::chbCentreClick() {
    // Centring takes the place of the offsets. SetField also overwrites their last texts, so
    // unticking the box leaves 0 in both fields and not the earlier offsets.
    if (chbCentre->isChecked()) {
        SetField(leL, 0);
        SetField(leT, 0);
    }
    leL->setEnabled(!chbCentre->isChecked());
    leT->setEnabled(!chbCentre->isChecked());
    LayoutPreview();
}

void TPrintFrm::leLExit(QLineEdit* field) {
    // An emptied offset counts as 0.
    if (field->text().isEmpty()) {
        SetField(field, 0);
    }
    int value = 0;
    // Zero is a valid offset and goes round TakeField. The number read here is not used further:
    // FitSizeFields and LayoutPreview read the field again through FieldValue.
    if (field->text() != QLatin1String("0") && !TakeField(field, value)) {
        return;
    }
    LastText(field) = field->text();
    FitSizeFields();
    LayoutPreview();
}

void TPrintFrm::leHAllExit() {
    int H = 0;
    if (!TakeField(leHAll, H)) {
        return;
    }
    // The matching width is only computed here. It reaches its field after the question about the
    // paper size, so a refusal leaves the width untouched.
    int W = FieldValue(leW, 1);
    if (chbProp->isChecked()) {
        W = ProportionalWidthMm(H, Proportions(), ReportPlacement::Start);
    }
    // The question comes up only for a size beyond the paper. Without an AskYesNo handler the size
    // is accepted as typed.
    if (ExceedsPaper({H, W}, Paper_) && Messages.AskYesNo &&
        !Messages.AskYesNo(this, QStringLiteral("Размер графика превышает размер бумаги. Продолжить?"))) {
        leHAll->setText(LastH_);
        return;
    }
    LastH_ = leHAll->text();
    SetField(leW, W);
    LayoutPreview();
}

// The mirror of leHAllExit: here the width leads and the height follows when the proportions are
// kept. A change to one of the two methods usually belongs in the other too.
void TPrintFrm::leWExit() {
    int W = 0;
    if (!TakeField(leW, W)) {
        return;
    }
    int H = FieldValue(leHAll, 1);
    if (chbProp->isChecked()) {
        H = ProportionalHeightMm(W, Proportions(), ReportPlacement::Start);
    }
    if (ExceedsPaper({H, W}, Paper_) && Messages.AskYesNo &&
        !Messages.AskYesNo(this, QStringLiteral("Размер графика превышает размер бумаги. Продолжить?"))) {
        leW->setText(LastW_);
        return;
    }
    LastW_ = leW->text();
    SetField(leHAll, H);
    LayoutPreview();
}

void TPrintFrm::PgPrmBtnClick() {
    // A cancelled page setup leaves the preview alone. An accepted one may change paper,
    // orientation and margins, so the whole chain runs again.
    if (RunPageSetup && RunPageSetup(this, *Printer_)) {
        ShowPaper();
        LayoutSheet();
        FitSizeFields();
        LayoutPreview();
    }
}

void TPrintFrm::PrintBtnClick() {
    if (Source_ == nullptr) {
        return;
    }
    auto fail = [this](const QString& text) {
        if (Messages.ShowError) {
            Messages.ShowError(this, text);
        }
    };
    if (!PrinterUsable()) {
        fail(QStringLiteral("Принтер недоступен: размер листа неизвестен"));
        return;
    }
    // The settings are read once, before any dialog opens, so both ways of printing work from the
    // same values.
    const ReportSize size{FieldValue(leHAll, 1), FieldValue(leW, 1)};
    const int left = FieldValue(leL, 0);
    const int top = FieldValue(leT, 0);
    const bool centre = chbCentre->isChecked();
    const auto placement = static_cast<ReportPlacement>(Placement());
    try {
        if (NoPrinter_) {
            const QString name = AskPdfFileName ? AskPdfFileName(this) : QString();
            // No name means that the user cancelled, which is not an error and gives no message.
            if (name.isEmpty()) {
                return;
            }
            // The sheet as the PDF printer lays it out, drawn in vectors as "Сохранить в файл" draws a PDF.
            const PrinterPage page = ReadPrinterPage(*Printer_);
            if (!page.IsUsable()) {
                throw ReportError("Принтер не сообщил размер листа: печать невозможна");
            }
            // PrintReport is not used on this way: Printer_ only supplies the page measures, and
            // the report is placed here and written by WritePrintedReportPdf.
            const PrintedReport placed =
                PlacePrintedReport(size, left, top, centre, placement, Proportions().HeightFactor, page);
            WriteFilesAtomically(
                {{std::filesystem::path(name.toStdU16String()), [&](const std::filesystem::path& temporary) {
                      return WritePrintedReportPdf(temporary, *Source_, placed, page);
                  }}});
            return;
        }
        if (RunPrintDialog && !RunPrintDialog(this, *Printer_)) {
            return;
        }
        // PrintReport reads the page itself, after the print dialog has closed, so a printer or
        // paper chosen there counts for the placement.
        PrintReport(*Printer_, *Source_, Proportions(), size, left, top, centre, placement);
    } catch (const ReportError& error) {
        Printer_->setOutputFileName(QString());
        fail(QString::fromStdString(error.what()));
    }
}

} // namespace kelvora
