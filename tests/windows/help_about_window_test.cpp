#include "app/about_window.h"
#include "app/help_window.h"
#include "window_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

namespace kelvora {
namespace {

// "Руководство" in code page 1251, bold, then a plain paragraph.
const std::string GuideRtf =
    "{\\rtf1\\ansi\\ansicpg1251{\\b \\'d0\\'f3\\'ea\\'ee\\'e2\\'ee\\'e4\\'f1\\'f2\\'e2\\'ee}\\par "
    "First edition.}";
// "Лицензия" through \u escapes.
const std::string AgreementRtf =
    "{\\rtf1\\uc1 \\u1051?\\u1080?\\u1094?\\u1077?\\u1085?\\u1079?\\u1080?\\u1103? MIT}";

class HelpWindowTest : public test::WindowTest {
protected:
    QString Shown() const { return Help.RichMemo1->document()->toPlainText(); }

    THelpFrm Help;
};

TEST_F(HelpWindowTest, LayoutAndCloseButton) {
    EXPECT_EQ(Help.windowTitle(), QStringLiteral("Помощь"));
    EXPECT_EQ(Help.size(), QSize(613, 431));
    EXPECT_EQ(Help.RichMemo1->geometry(), QRect(0, 0, 613, 396));
    EXPECT_TRUE(Help.RichMemo1->isReadOnly());
    EXPECT_EQ(Help.RichMemo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Help.CloseBtn->geometry(), QRect(272, 400, 75, 21));
    EXPECT_EQ(Help.CloseBtn->text(), QStringLiteral("Закрыть"));
}

TEST_F(HelpWindowTest, GuideThenAgreementShowsOnlyTheAgreement) {
    Write(HelpDocumentName, GuideRtf);
    Write(LicenceDocumentName, AgreementRtf);
    Help.WorkDir = Folder;
    Help.DocKind = 0;
    Help.show();
    EXPECT_EQ(Shown(), QStringLiteral("Руководство\nFirst edition."));
    QTest::mouseClick(Help.CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(Help.isVisible());

    Help.DocKind = 1;
    Help.show();
    EXPECT_EQ(Shown(), QStringLiteral("Лицензия MIT"));
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST_F(HelpWindowTest, EveryShowingReadsTheFileAgain) {
    const auto path = Write(HelpDocumentName, GuideRtf);
    Help.WorkDir = Folder;
    Help.show();
    Help.close();
    Write(HelpDocumentName, "{\\rtf1 Second edition.}");
    Help.show();
    EXPECT_EQ(Shown(), QStringLiteral("Second edition."));
}

TEST_F(HelpWindowTest, DocumentThatCannotBeShownGivesOneMessageAndTheWindowStillCloses) {
    struct Case {
        const char* Name;
        unsigned char DocKind;
        std::string Bytes; // written as the guide; empty: no file
        QString Fragment;
    };
    const Case cases[] = {
        {"missing", 0, "", QString::fromStdString(HelpDocumentName)},
        {"not RTF", 0, "<html>guide</html>", QStringLiteral("RTF")},
        {"unknown kind", 2, GuideRtf, QStringLiteral("не задан")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Folder / HelpDocumentName);
        // The agreement is shown first, so a failure must not leave it on screen.
        Write(LicenceDocumentName, AgreementRtf);
        if (!c.Bytes.empty()) {
            Write(HelpDocumentName, c.Bytes);
        }
        Help.WorkDir = Folder;
        Help.DocKind = 1;
        Help.show();
        Help.close();
        Recorder->Texts.clear();

        Help.DocKind = c.DocKind;
        Help.show();
        ASSERT_EQ(Recorder->Texts.size(), 1u);
        EXPECT_TRUE(Recorder->Texts[0].contains(c.Fragment)) << Recorder->Texts[0].toStdString();
        EXPECT_TRUE(Help.isVisible());
        EXPECT_FALSE(Shown().contains(QStringLiteral("Лицензия")));
        EXPECT_TRUE(Shown().contains(QStringLiteral("Документ не загружен")));
        QTest::mouseClick(Help.CloseBtn, Qt::LeftButton);
        EXPECT_FALSE(Help.isVisible());
    }
}

TEST_F(HelpWindowTest, ShippedDocumentsRenderWithTheirCyrillicHeadings) {
    Help.WorkDir = std::filesystem::path(KELVORA_SOURCE_DIR) / "data";
    Help.DocKind = 0;
    Help.show();
    const QString guide = Shown();
    for (const QString& heading :
         {QStringLiteral("Kelvora-Demo. Руководство пользователя"),
          QStringLiteral("Что рассчитывает программа"), QStringLiteral("Главное окно"),
          QStringLiteral("Меню «Файл»"), QStringLiteral("Окно «Настройки»"),
          QStringLiteral("Ограничения хим.состава"), QStringLiteral("Как читать диаграмму"),
          QStringLiteral("Файлы данных"), QStringLiteral("Откуда взяты диаграммы каталога")}) {
        EXPECT_TRUE(guide.contains(heading)) << heading.toStdString();
    }
    EXPECT_TRUE(guide.contains(QStringLiteral("Открыть хим.состав (.cps)")));
    Help.close();

    Help.DocKind = 1;
    Help.show();
    const QString agreement = Shown();
    EXPECT_TRUE(agreement.contains(QStringLiteral("Лицензионное соглашение")));
    EXPECT_TRUE(agreement.contains(QStringLiteral("Permission is hereby granted")));
    EXPECT_FALSE(agreement.contains(QStringLiteral("Главное окно")));
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST(AboutWindowTest, ShowsNameVersionYearAndTheBuiltInEmblem) {
    TAboutFrm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about.size(), QSize(400, 209));
    EXPECT_EQ(about.Image1->geometry(), QRect(32, 24, 155, 155));
    ASSERT_FALSE(about.Image1->pixmap().isNull()) << "the emblem resource is linked in";
    EXPECT_EQ(about.Image1->pixmap().size(), QSize(155, 155));
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Kelvora-Demo"));
    EXPECT_EQ(about.Label1->font().pixelSize(), 19);
    EXPECT_TRUE(about.Label1->font().bold());
    EXPECT_EQ(about.Label1->pos(), QPoint(224, 32));
    EXPECT_EQ(about.Label2->text(), QStringLiteral("Версия 1.0"));
    EXPECT_EQ(about.Label4->text(), QStringLiteral("2015"));
    EXPECT_EQ(about.CloseBtn->geometry(), QRect(248, 168, 75, 21));
    about.show();
    QTest::mouseClick(about.CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace kelvora
