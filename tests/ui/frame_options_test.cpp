/*
 * Checks the frame window by itself: its defaults, the widths it computes, the settings it stores
 * and reloads, and when it draws its layers. Each test builds a TfrmFrameOpt on the fixture's
 * widths_ and ressource_. Computed widths go into widths_ and settings into the file that
 * ressource_ names, so both outlast the window and a second one can start from them. When a view
 * is attached, changes to the controls restart Timer1, and its timeout draws into the view's
 * layers.
 */
#include "ui/frame_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "../test_folder.h"
#include "base/ini_file.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "ui/color_swatch.h"
#include "ui/image_view.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

// A program folder of its own, with the resource window that names the settings file.
class FrameOptions : public ::testing::Test {
 protected:
  // The program folder is set first, so that ressource_ is built with the temporary folder and the
  // settings file belongs to this test.
  void SetUp() override {
    SetProgramFolder(folder_.Path());
    ressource_ = std::make_unique<TfrmRessource>(nullptr, QStringList{"prog"});
  }
  // The frame windows are local to the test bodies, so they have already saved through ressource_
  // when it is destroyed here.
  void TearDown() override {
    ressource_.reset();
    SetProgramFolder("");
  }

  test::TempFolder folder_;
  std::unique_ptr<TfrmRessource> ressource_;
  TFrameWidths widths_;  // what the main window keeps for the window
};

TEST_F(FrameOptions, NewSettingsFileGivesTheDefaults) {
  TfrmFrameOpt frame(widths_, *ressource_);
  EXPECT_EQ(frame.objectName(), "frmFrameOpt");
  EXPECT_EQ(frame.windowTitle(), "Frame Options");
  EXPECT_TRUE(frame.cbFrameInside->isChecked());
  EXPECT_EQ(frame.gaugeTransBig->value(), 128);  // the missing key's default, not 200
  EXPECT_EQ(frame.GaugeTransSmall->value(), 128);
  EXPECT_EQ(frame.gaugeBlurRadius->value(), 3);
  EXPECT_TRUE(frame.rbPercent->isChecked());
  EXPECT_EQ(frame.BigColor, 0xFF000000u);
  EXPECT_EQ(frame.imgSmallColor->Color(), 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(frame.dfTopSmall->Value(), 0.3);
  // The bitmap matters here for its size. The result is read from widths_, not from the window.
  frame.ComputeFrameSizes(TBitmap32(1000, 800));
  EXPECT_EQ(widths_.Last().big.Left, 30);
  EXPECT_EQ(widths_.Last().small.Top, 2);
  EXPECT_EQ(widths_.Last().distance, 20);
}

TEST_F(FrameOptions, SettingsRoundTrip) {
  {
    TfrmFrameOpt frame(widths_, *ressource_);
    // The values set here differ from the defaults, so a setting that is not saved or not loaded
    // shows up in the second window.
    frame.cbFrameInside->setChecked(false);
    frame.gaugeTransBig->setValue(77);
    frame.GaugeTransSmall->setValue(250);
    frame.cbBlur->setChecked(true);
    frame.gaugeBlurRadius->setValue(7);
    frame.cbSmallFrame->setChecked(false);
    frame.rbPixel->setChecked(true);
    frame.SetBigColor(0xFF102030);
    frame.dfLeftBig->SetValue(12.5);
    frame.dfDistSmall->SetValue(4);
    frame.resize(520, 430);
  }  // saves on destruction
  const TIniFile ini(ressource_->GetSettingsFileName().toStdString());
  // The colour is stored as a signed 32-bit number: 0xFF102030 is 4279246896, and less 4294967296
  // that is -15720400. In the same way the opaque white of the small frame becomes -1.
  EXPECT_EQ(ini.ReadString("Frame0", "Color", ""), "-15720400");  // 0xFF102030, signed
  EXPECT_EQ(ini.ReadString("Frame1", "Color", ""), "-1");
  // Numbers are written with the decimal sign of the locale, so the expected text is built with
  // QLocale instead of being fixed as "12.5".
  EXPECT_EQ(ini.ReadString("Frame0", "Left", ""), QLocale().toString(12.5).toStdString());
  EXPECT_EQ(ini.ReadString("Frame1", "Top", ""), QLocale().toString(0.3).toStdString());
  // The two units are stored as separate switches, which is why a file can turn both off.
  EXPECT_EQ(ini.ReadString("FrameMain", "InPixel", ""), "1");
  EXPECT_EQ(ini.ReadString("FrameMain", "InPercent", ""), "0");
  EXPECT_EQ(ini.ReadInteger("FrameMainFormPos", "Width", 0), 520);

  // The new window reads the file in its constructor; nothing else passes the settings on.
  TfrmFrameOpt again(widths_, *ressource_);
  EXPECT_FALSE(again.cbFrameInside->isChecked());
  EXPECT_EQ(again.gaugeTransBig->value(), 77);
  EXPECT_EQ(again.GaugeTransSmall->value(), 250);
  EXPECT_TRUE(again.cbBlur->isChecked());
  EXPECT_EQ(again.gaugeBlurRadius->value(), 7);
  EXPECT_FALSE(again.cbSmallFrame->isChecked());
  EXPECT_TRUE(again.cbBigFrame->isChecked());
  EXPECT_TRUE(again.rbPixel->isChecked());
  EXPECT_FALSE(again.rbPercent->isChecked());
  EXPECT_EQ(again.BigColor, 0xFF102030u);
  EXPECT_EQ(again.imgBigColor->Color(), 0xFF102030u);
  EXPECT_DOUBLE_EQ(again.dfLeftBig->Value(), 12.5);
  EXPECT_DOUBLE_EQ(again.dfDistSmall->Value(), 4);
  EXPECT_EQ(again.size(), QSize(520, 430));
  // With pixels as the unit the size of the picture plays no part: 12.5 becomes 12. The widths are
  // returned and also stored in widths_.
  EXPECT_EQ(again.ComputeFrameSizes(TBitmap32(100, 100)).big.Left, 12);  // pixels, truncated
  EXPECT_EQ(widths_.Last().big.Left, 12);
}

TEST_F(FrameOptions, NeitherUnitKeepsTheLastWidths) {
  TfrmFrameOpt frame(widths_, *ressource_);
  frame.ComputeFrameSizes(TBitmap32(1000, 800));
  {
    // The block ends the life of ini before LoadSettings() reads the same file again.
    TIniFile ini(ressource_->GetSettingsFileName().toStdString());
    ini.WriteBool("FrameMain", "InPixel", false);
    ini.WriteBool("FrameMain", "InPercent", false);
  }
  frame.LoadSettings();
  EXPECT_FALSE(frame.rbPixel->isChecked());
  EXPECT_FALSE(frame.rbPercent->isChecked());
  // A picture a tenth as large would get much narrower widths if percentages still applied, so an
  // unchanged 30 and 20 show that nothing was recomputed.
  frame.ComputeFrameSizes(TBitmap32(100, 80));
  EXPECT_EQ(widths_.Last().big.Top, 30);  // from the 1000 x 800 picture
  EXPECT_EQ(widths_.Last().distance, 20);
}

TEST_F(FrameOptions, ChangesWithinHalfASecondDrawOnce) {
  TImgView32 view;
  view.Bitmap() = TBitmap32(200, 100, 0xFF808080);
  TfrmFrameOpt frame(widths_, *ressource_);
  frame.SetPreviewView(&view);
  QTest::qWait(600);  // the load restarted the timer; let it draw once
  int draws = 0;
  // Counting starts after the draw caused by loading, so that one is not included.
  QObject::connect(frame.Timer1, &QTimer::timeout, [&] { ++draws; });
  // The three changes follow each other without events being handled in between. Each restarts the
  // 500 ms timer, so together they lead to one timeout.
  frame.gaugeTransBig->setValue(255);
  frame.dfTopBig->SetValue(10);
  frame.cbSmallFrame->setChecked(false);
  EXPECT_TRUE(frame.Timer1->isActive());
  EXPECT_EQ(frame.Timer1->interval(), 500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return draws > 0; }, 2000));
  // Leaves a moment for a surplus timeout right behind the first one to be counted.
  QTest::qWait(100);
  EXPECT_EQ(draws, 1);
  ASSERT_EQ(view.Layers().Count(), 2);
  // The share is taken from the 200 pixel side even for the top band: 10 % gives rows 0 to 19.
  // Opacity 255 makes row 19 solid black, and row 20 is transparent.
  EXPECT_EQ(frame.FrameLayer->Bitmap.Pixel(100, 19), 0xFF000000u);  // 10 % of 200
  EXPECT_EQ(frame.FrameLayer->Bitmap.Pixel(100, 20), 0u);

  view.Layers().Clear();  // the window forgets its layers with the list
  EXPECT_EQ(frame.FrameLayer, nullptr);
  EXPECT_EQ(frame.BackgroundLayer, nullptr);
  // The button draws directly: both layers are back without waiting for the timer.
  frame.pbUpdatePreview->click();
  EXPECT_EQ(view.Layers().Count(), 2);
}

TEST_F(FrameOptions, ColourDialogConfirmedOrCancelled) {
  TfrmFrameOpt frame(widths_, *ressource_);
  struct Case {
    bool confirm;
    TColor32 expected;
  };
  // Cancelling comes first, because confirming changes the colour and the dialog is expected to
  // open with white in both cases.
  for (const Case& c : {Case{false, 0xFFFFFFFFu}, Case{true, 0xFF3366CCu}}) {
    SCOPED_TRACE(c.confirm);
    // Loading has started the timer. Once it is stopped, an active timer after the dialog can only
    // come from the colour change.
    frame.Timer1->stop();
    // The click below does not return until the dialog closes, so the answer is queued beforehand
    // and runs in the dialog's own event loop.
    QTimer::singleShot(0, frame.ColorDialog1, [&] {
      EXPECT_EQ(frame.ColorDialog1->currentColor(), QColor(255, 255, 255));
      // The alpha of 17 must not get through: the expected colour is opaque, 0xFF3366CC.
      frame.ColorDialog1->setCurrentColor(QColor(0x33, 0x66, 0xCC, 17));
      if (c.confirm) {
        frame.ColorDialog1->accept();
      } else {
        frame.ColorDialog1->reject();
      }
    });
    QTest::mouseClick(frame.imgSmallColor, Qt::LeftButton);
    EXPECT_EQ(frame.SmallColor, c.expected);
    EXPECT_EQ(frame.imgSmallColor->Color(), c.expected);
    EXPECT_EQ(frame.Timer1->isActive(), c.confirm);
    EXPECT_EQ(frame.BigColor, 0xFF000000u);
  }
}

TEST_F(FrameOptions, FrameInsideClickRaisesTheNotification) {
  TfrmFrameOpt frame(widths_, *ressource_);
  int raised = 0;
  frame.OnFrameInsideChanged = [&] { ++raised; };
  frame.cbFrameInside->click();
  // Exactly one call, so a single click does not notify the owner twice.
  EXPECT_EQ(raised, 1);
}

TEST_F(FrameOptions, CloseOnlyHides) {
  TfrmFrameOpt frame(widths_, *ressource_);
  frame.show();
  frame.dfRightBig->SetValue(9);
  // The window is a local variable, so closing must not delete it. The 9 is still there afterwards
  // because the same window is shown again.
  frame.pbClose->click();
  EXPECT_FALSE(frame.isVisible());
  frame.show();
  EXPECT_DOUBLE_EQ(frame.dfRightBig->Value(), 9);
}

}  // namespace
}  // namespace sw
