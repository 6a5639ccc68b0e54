// A main window in a temporary working folder with constant networks, its message boxes recorded.
#pragma once

#include "../diagram/our_graph_fixtures.h"
#include "app/app_windows.h"
#include "app/demo_form.h"
#include "app/message_service.h"

#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kelvora::test {

// Gives each test its own working folder as the process's current directory and a recorder in
// place of real message boxes. SetUp puts both in place before a test calls Open(), which creates
// the main window and registers it in Windows(); SelectSteel needs that window. TearDown destroys
// the window first, while the recorder and folder are still there, and only then restores the
// shared state.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        WriteConstantNets(Folder.Path / "Nets");
        OldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(Folder.Path);
        auto recorder = std::make_unique<RecordingMessageService>();
        // The service owner takes the recorder over, so this plain pointer is for use only until
        // TearDown replaces the service.
        Recorder = recorder.get();
        SetMessageService(std::move(recorder));
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override {
        Form.reset();
        Windows() = AppWindows{};
        SetMessageService(nullptr);
        QLocale::setDefault(QLocale::c());
        std::filesystem::current_path(OldDir_);
    }

    // Creates and shows the main window as the start-up does.
    TDemoFrm& Open() {
        Form = std::make_unique<TDemoFrm>();
        Windows().DemoFrm = Form.get();
        Form->show();
        return *Form;
    }
    void SelectSteel(int row) {
        // Rows are counted from 1 by the tests and from 0 by the grid.
        Form->StrGrid1->setCurrentCell(row - 1, 0);
        QTest::mouseClick(Form->FromDBBtn, Qt::LeftButton);
    }

    WorkFolder Folder;
    RecordingMessageService* Recorder = nullptr;
    std::unique_ptr<TDemoFrm> Form;

private:
    std::filesystem::path OldDir_;
};

} // namespace kelvora::test
