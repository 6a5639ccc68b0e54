// The main window with files missing or unwritable: one clear message, and everything else goes on
// working. (A missing help document is covered by the help window's own tests.)
#include "disk_full.h"

#include "../app/main_window_fixture.h"
#include "app/app_windows.h"
#include "app/composition_commands.h"
#include "app/demo_form.h"
#include "app/message_service.h"
#include "diagram/settings_file.h"
#include "test_files.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace kelvora {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;

class MissingFilesTest : public test::MainWindowFixture {
protected:
    void Compute() {
        Form->Entries[0]->setText("0.4");
        QTest::mouseClick(Form->ComputeBtn, Qt::LeftButton);
    }
    std::string OnlyMessage() const {
        EXPECT_EQ(Recorder->Texts.size(), 1u);
        return Recorder->Texts.empty() ? std::string() : Recorder->Texts.front().toStdString();
    }
};

TEST_F(MissingFilesTest, MissingNetsFolderIsReportedAndTheWindowGoesOn) {
    fs::remove_all(Folder.Path / "Nets");
    TDemoFrm& form = Open();
    Compute();
    const std::string message = OnlyMessage();
    EXPECT_NE(message.find("Nets"), std::string::npos) << message;
    EXPECT_EQ(form.Graph->CalcShown, 0);
    EXPECT_TRUE(form.isVisible());

    // Once the folder is back, the same command works in the same window.
    fs::create_directories(Folder.Path / "Nets");
    test::WriteConstantNets(Folder.Path / "Nets");
    Recorder->Texts.clear();
    Compute();
    EXPECT_TRUE(Recorder->Texts.empty()) << Recorder->Texts.front().toStdString();
    EXPECT_EQ(form.Graph->CalcShown, 1);
}

TEST_F(MissingFilesTest, MissingTableFileIsReportedAndTheWindowGoesOn) {
    TDemoFrm& form = Open();
    SelectSteel(2);
    Recorder->Texts.clear();
    QTest::mouseClick(form.OldGraphBtn, Qt::LeftButton);
    const std::string message = OnlyMessage();
    EXPECT_NE(message.find(".txt"), std::string::npos) << "the message names the table file: " << message;
    EXPECT_EQ(form.Graph->ExpShown, 0);

    Recorder->Texts.clear();
    Compute();
    EXPECT_TRUE(Recorder->Texts.empty());
    EXPECT_EQ(form.Graph->CalcShown, 1);
}

TEST_F(MissingFilesTest, SettingsOnAFullDiskKeepTheOldFileAndTheWindowStillCloses) {
    const std::string old = SettingsText(WindowBounds{600, 800, 10, 20}, TAnyGraph(500, 600));
    Folder.Write(SettingsFileName, old);
    TDemoFrm& form = Open();
    Recorder->Texts.clear();
    {
        const test::DiskFull full(8);
        EXPECT_TRUE(form.close());
    }
    const std::string message = OnlyMessage();
    EXPECT_NE(message.find(SettingsFileName), std::string::npos) << message;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ReadAll(Folder.Path / SettingsFileName), old);
}

TEST_F(MissingFilesTest, CompositionSavedOnAFullDiskIsReportedAndTheOldFileKept) {
    TDemoFrm& form = Open();
    SelectSteel(2);
    const fs::path path = Folder.Write("steel.cps", "old composition\n");
    CompositionFields fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = form.Entries[i];
    }
    const QString before = form.Entries[0]->text();
    Recorder->Texts.clear();
    bool saved = true;
    {
        const test::DiskFull full(8);
        saved = SaveCompositionCommand(&form, fields, QString::fromStdString(path.string()), '.');
    }
    EXPECT_FALSE(saved);
    const std::string message = OnlyMessage();
    EXPECT_NE(message.find("steel.cps"), std::string::npos) << message;
    EXPECT_EQ(ReadAll(path), "old composition\n");
    EXPECT_EQ(form.Entries[0]->text(), before);

    // With space again the same command writes the file, and it opens into the fields.
    Recorder->Texts.clear();
    EXPECT_TRUE(SaveCompositionCommand(&form, fields, QString::fromStdString(path.string()), '.'));
    EXPECT_TRUE(OpenCompositionCommand(&form, fields, QString::fromStdString(path.string()), '.'));
    EXPECT_EQ(form.Entries[0]->text(), before);
    EXPECT_TRUE(Recorder->Texts.empty());
}

// Missing or malformed network files: the numbers stay those of the skip (an estimate counts as 0 and
// the mean still divides by five), and each compute names the files in one message.
TEST_F(MissingFilesTest, MissingNetworkFilesKeepTheirNumbersAndAreNamedOncePerCompute) {
    fs::remove(Folder.Path / "Nets" / "0-A1.nts");
    Folder.Write("Nets/2-Ps_TTauN3.nts", "2\n9\nnot a number\n");
    TDemoFrm& form = Open();
    Compute();
    const std::string message = OnlyMessage();
    EXPECT_NE(message.find("0-A1.nts"), std::string::npos) << message;
    EXPECT_NE(message.find("2-Ps_TTauN3.nts"), std::string::npos) << message;
    EXPECT_EQ(form.Graph->CalcTemp[1], 576); // (0 + 4 x 0.72) x 1000 / 5
    EXPECT_EQ(form.Graph->CalcShown, 1);

    Recorder->Texts.clear();
    Compute();
    EXPECT_EQ(OnlyMessage(), message);
}

} // namespace
} // namespace kelvora
