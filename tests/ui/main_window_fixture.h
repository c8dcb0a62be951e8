#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <memory>

#include "../test_folder.h"
#include "app/error_report.h"
#include "run/program_folder.h"
#include "ui/main_window.h"

namespace sw::test {

// A main window in a scratch program folder that holds the shipped language files; the
// current folder (where the work file goes) is the scratch folder too. Errors the window
// would show are collected in `errors`.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(folder.Path());
    std::filesystem::copy(SHRINKWELL_LANGUAGE_DIR, folder.File("Language"),
                          std::filesystem::copy_options::recursive);
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    SetErrorReporter([this](const QString& text) { errors << text; });
  }
  void TearDown() override {
    form.reset();
    SetErrorReporter(nullptr);
    std::filesystem::current_path(savedFolder_);
    SetProgramFolder("");
  }

  // Creates and shows the window, as the program does at start.
  TForm1& Start(const QStringList& arguments = {"shrinkwell"}, TBeforeRun beforeRun = {}) {
    form = std::make_unique<TForm1>(arguments, nullptr, std::move(beforeRun));
    form->show();
    // Focus moves (and so the fields' leave handlers) need the window to be active.
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return *form;
  }

  QString Path(const std::string& name) const { return QString::fromStdString(folder.File(name)); }

  TempFolder folder;
  std::unique_ptr<TForm1> form;
  QStringList errors;

 private:
  std::filesystem::path savedFolder_;
};

}  // namespace sw::test
