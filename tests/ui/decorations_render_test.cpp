// The main window's rendering with frame and text: painted in for a batch run, kept as layers
// over the preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "../test_folder.h"
#include "app/error_report.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "batch/size_text.h"
#include "decorations/text_layer.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/processing/size_search.h"
#include "ui/about.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"
#include "ui/run_summary.h"
#include "ui/text_options.h"

namespace sw {
namespace {

// The value 128 in each channel is the centre of the range that Grey() accepts.
constexpr QRgb kGrey = 0xFF808080;

// A main window in a program folder of its own, working in that folder, with a grey picture.
class DecorationsRender : public ::testing::Test {
 protected:
  // Both the working folder and the program folder point at the temporary folder before the window
  // is built, because its constructor already runs with them. The decorations are set before the
  // picture is added, so a preview of it finds them in place.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    SetProgramFolder(folder_.Path());
    picture_ = QString::fromStdString(folder_.File("grey.png"));
    QImage grey(300, 200, QImage::Format_RGB32);
    grey.fill(kGrey);
    ASSERT_TRUE(grey.save(picture_));
    form_ = std::make_unique<TForm1>(QStringList{"prog"});
    SetUpDecorations();
    form_->AddFiles({picture_});
  }
  // The window goes first, while the program folder is still the one it was built with. The
  // reporter is cleared because a test may install a lambda that refers to its own local
  // variables. The old working folder comes back before folder_ is destroyed.
  void TearDown() override {
    form_.reset();
    SetProgramFolder("");
    SetErrorReporter(nullptr);
    std::filesystem::current_path(previous_);
  }

  // A red band of 20 pixels inside the picture and white text at the top left, no shadow.
  void SetUpDecorations() {
    TfrmFrameOpt& frame = *form_->FrameOpt();
    frame.rbPixel->setChecked(true);
    frame.cbFrameInside->setChecked(true);
    // Without the small frame, the band is plain red from the picture's edge inwards.
    frame.cbSmallFrame->setChecked(false);
    // At 255 the band covers the grey completely; a lower value would mix the two and miss the
    // limits in Red().
    frame.gaugeTransBig->setValue(255);
    frame.SetBigColor(0xFFFF0000);
    for (TFnpNumericEdit* f :
         {frame.dfTopBig, frame.dfLeftBig, frame.dfRightBig, frame.dfBottomBig}) {
      f->SetValue(20);
    }
    TfrmTextOpt& text = *form_->TextOpt();
    text.memText->setPlainText("HHHH");
    text.cmbSize->setCurrentText("40");
    text.tbAlpha->setValue(255);
    text.cbShadow->setChecked(false);
    text.pbTop->setChecked(true);
    text.pbLeft->setChecked(true);
    // An offset of 30 from the top left corner starts the text 10 pixels beyond the 20 pixel band,
    // so white and red can be counted apart.
    text.dfTextOffX->SetValue(30);
    text.dfTextOffY->SetValue(30);
    form_->cbFrame->blockSignals(true);  // no preview run on every switch
    form_->cbText->blockSignals(true);
    form_->cbFrame->setChecked(true);
    form_->cbText->setChecked(true);
    form_->cbFrame->blockSignals(false);
    form_->cbText->blockSignals(false);
  }

  // QRect's right() and bottom() are the last column and row inside it, hence the <= in both
  // loops. QRect(2, 60, 14, 80) covers columns 2 to 15 and rows 60 to 139, so a full match gives
  // 14 * 80 = 1120, the width times height that the tests compare with.
  static int Count(const TBitmap32& p, QRect r, bool (*test)(TColor32)) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += test(p.Pixel(x, y)) ? 1 : 0;
    }
    return n;
  }
  // The colour limits are loose because JPEG compression shifts pixel values slightly.
  static bool Red(TColor32 c) { return RedOf(c) > 200 && GreenOf(c) < 60 && BlueOf(c) < 60; }
  static bool White(TColor32 c) { return RedOf(c) > 220 && GreenOf(c) > 220 && BlueOf(c) > 220; }
  // Accepts 117 to 139 in each channel, which neither the red band nor the white text can reach.
  static bool Grey(TColor32 c) {
    return std::abs(RedOf(c) - 128) < 12 && std::abs(GreenOf(c) - 128) < 12 &&
           std::abs(BlueOf(c) - 128) < 12;
  }

  std::filesystem::path previous_;
  test::TempFolder folder_;
  QString picture_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(DecorationsRender, BatchJobPaintsFrameAndTextIntoTheFile) {
  // The job hands back the finished file as bytes, so the picture is decoded from memory.
  const JobResult job = RunJob(picture_.toStdString(), form_->ReadJobSettings(), JobKind::Batch);
  TBitmap32 decoded;
  ReadJpegMemory(job.bytes.data(), job.bytes.size(), "job", decoded);
  ASSERT_EQ(decoded.Width(), 300);
  // The band stops at column 15, short of the 8 pixel JPEG block of columns 16 to 23 that holds
  // the edge at 20, where compression would blur red into grey. The middle starts at row 120, well
  // below the text.
  const QRect band(2, 60, 14, 80), middle(120, 120, 100, 40), text(30, 30, 100, 40);
  EXPECT_EQ(Count(decoded, band, Red), band.width() * band.height());
  EXPECT_EQ(Count(decoded, middle, Grey), middle.width() * middle.height());
  // How many pixels the letters fill depends on the font at hand, so only a lower bound is
  // checked, out of 4000 pixels in the area.
  EXPECT_GT(Count(decoded, text, White), 200);
}

// The preview shows and measures the file a run writes, decorations included; an open
// decoration window also lays its decorations over the view, to follow its controls at once.
TEST_F(DecorationsRender, PreviewShowsTheFileARunWrites) {
  form_->PreviewItem(form_->lvFiles->topLevelItem(0));
  ASSERT_TRUE(form_->WaitForPreview());
  // The relative name is looked up in the temporary folder, which SetUp() made the working folder.
  EXPECT_FALSE(std::filesystem::exists("##TMPCompress##.JPG"));
  // With both decoration windows closed there are no layers, so the red and white found below must
  // be in the bitmap itself.
  EXPECT_EQ(form_->imgv1->Layers().Count(), 0);
  const TBitmap32& view = form_->imgv1->Bitmap();
  const QRect band(2, 60, 14, 80), text(30, 30, 100, 40);
  EXPECT_EQ(Count(view, band, Red), band.width() * band.height());
  EXPECT_GT(Count(view, text, White), 200);
  // "Convert All..." writes the file the label measured.
  const QString measured = form_->labNewSize->text();
  // An empty handler takes the place of the summary, so the end of the run does not depend on
  // anyone closing a window.
  form_->ShowRunSummary = [](TfrmRunSummary&) {};
  form_->ConvertAll(
      std::make_unique<TfrmConvertOpt>(form_.get(), form_->MsgBox(), form_->Ressource()));
  // ConvertAll() can return while the batch is still running. qWaitFor() keeps handling events
  // meanwhile and gives up after 60 seconds.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !form_->BatchRunning(); }, 60000));
  const std::string written = folder_.File("comp_grey.jpg");
  ASSERT_TRUE(std::filesystem::exists(written));
  // Both sides are label texts, so the sizes are compared as the user sees them, after the same
  // rounding and with the same unit.
  EXPECT_EQ(measured, SizeLabelText(static_cast<std::int64_t>(std::filesystem::file_size(written)),
                                    form_->Ressource()->Texts.kb));

  form_->FrameOpt()->show();
  form_->TextOpt()->show();
  form_->PreviewItem(form_->lvFiles->topLevelItem(0));
  ASSERT_TRUE(form_->WaitForPreview());
  const TLayerCollection& layers = form_->imgv1->Layers();
  ASSERT_EQ(layers.Count(), 3);  // background, frame, text
  EXPECT_EQ(layers.Items(1), form_->FrameOpt()->FrameLayer);
  EXPECT_EQ(layers.Items(2), form_->TextOpt()->TextLayer);
  TBitmap32 flat;
  // The decorations now lie in layers, so the view is flattened into one bitmap before pixels are
  // counted.
  form_->imgv1->PaintTo(flat);
  EXPECT_EQ(Count(flat, band, Red), band.width() * band.height());
  EXPECT_GT(Count(flat, text, White), 200);
}

// Settings that check neither unit (a stored file may) keep the widths the preview drew with,
// for the next preview and for the batch job, whatever the fields say.
TEST_F(DecorationsRender, WithoutUnitTheWidthsOfTheLastPreviewStay) {
  form_->FrameOpt()->show();  // its layer shows the widths
  form_->PreviewItem(form_->lvFiles->topLevelItem(0));
  ASSERT_TRUE(form_->WaitForPreview());
  // The preview has stored the widths it drew with; the rest of the test relies on this 20.
  EXPECT_EQ(form_->FrameWidths().Last().big.Left, 20);
  FrameSettings noUnit = form_->FrameOpt()->Settings();
  noUnit.inPixel = noUnit.inPercent = false;
  // A width of 5 would show at once if it were used: columns 5 to 15 of the band checked below
  // would be grey.
  noUnit.bigLeft = noUnit.bigTop = noUnit.bigRight = noUnit.bigBottom = 5;
  form_->FrameOpt()->SetSettings(noUnit);

  const JobSettings settings = form_->ReadJobSettings();
  // The last widths travel inside the job settings, which is how the batch job gets 20 without a
  // unit to work from.
  EXPECT_EQ(settings.lastFrameSizes, form_->FrameWidths().Last());
  const JobResult job = RunJob(picture_.toStdString(), settings, JobKind::Batch);
  TBitmap32 decoded;
  ReadJpegMemory(job.bytes.data(), job.bytes.size(), "job", decoded);
  const QRect band(2, 60, 14, 80);
  EXPECT_EQ(Count(decoded, band, Red), band.width() * band.height());

  form_->PreviewItem(form_->lvFiles->topLevelItem(0));
  ASSERT_TRUE(form_->WaitForPreview());
  ASSERT_NE(form_->FrameOpt()->FrameLayer, nullptr);
  // Columns 0 to 19 make up the 20 pixel band, so 19 is its last opaque red pixel and 20 the first
  // fully transparent one. Row 100 is half way down, clear of the top and bottom bands.
  EXPECT_EQ(form_->FrameOpt()->FrameLayer->Bitmap.Pixel(19, 100), 0xFFFF0000u);
  EXPECT_EQ(form_->FrameOpt()->FrameLayer->Bitmap.Pixel(20, 100), 0u);
}

TEST_F(DecorationsRender, OutsideFrameMakesRoomAroundThePicture) {
  form_->FrameOpt()->cbFrameInside->setChecked(false);
  form_->PreviewItem(form_->lvFiles->topLevelItem(0));
  ASSERT_TRUE(form_->WaitForPreview());
  // The frame adds 20 pixels on each side: 300 + 20 + 20 = 340 wide and 200 + 20 + 20 = 240 high.
  EXPECT_EQ(form_->imgv1->Bitmap().Width(), 340);
  EXPECT_EQ(form_->imgv1->Bitmap().Height(), 240);
}

// The target size of 40 x 40 includes the outside frame. Its two bands of 20 pixels use up 40 in
// either direction, which leaves 0 x 0 for the picture.
TEST_F(DecorationsRender, NoRoomLeftForThePictureReportsNoImage) {
  QStringList reports;
  SetErrorReporter([&](const QString& text) { reports << text; });
  form_->FrameOpt()->cbFrameInside->setChecked(false);
  form_->cbResize->setChecked(true);
  form_->dfWidth->SetValue(40);
  form_->dfHeight->SetValue(40);
  // PreviewSelected() takes no item, so the selection has to be made first.
  form_->lvFiles->topLevelItem(0)->setSelected(true);
  form_->PreviewSelected();
  ASSERT_TRUE(form_->WaitForPreview());
  // Must hold before reports[0] is read, and also shows that the failure is reported once rather
  // than repeatedly.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("No image to save")) << reports[0].toStdString();
  EXPECT_TRUE(form_->imgv1->Bitmap().Empty());
}

}  // namespace
}  // namespace sw
