/*
 * Checks the text options window against its two partners, the settings file and the text layer of
 * an image view. A window takes its controls from the TextMain section when it is built and has
 * its values in the file once it is destroyed, so the tests write keys first, or let one window go
 * out of scope and build another. Line breaks change form on the way: LF in the text box, CR LF in
 * MemoText, #CR in the file and a lone CR in the layer.
 */
#include "ui/text_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "../test_folder.h"
#include "base/ini_file.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "decorations/text_layer.h"
#include "ui/color_swatch.h"
#include "ui/image_view.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

// Each test has its own program folder and therefore its own settings file. The resource object is
// built after the folder is set and released before the folder is cleared, so it never outlives
// the setting.
class TextOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(folder_.Path());
    ressource_ = std::make_unique<TfrmRessource>(nullptr, QStringList{"prog"});
  }
  void TearDown() override {
    ressource_.reset();
    SetProgramFolder("");
  }
  // Each call opens the file by name again, so no reader object is kept across the life of a
  // window.
  TIniFile Settings() const { return TIniFile(ressource_->GetSettingsFileName().toStdString()); }
  void WriteSetting(const char* key, const std::string& value) {
    Settings().WriteString("TextMain", key, value);
  }

  test::TempFolder folder_;
  std::unique_ptr<TfrmRessource> ressource_;
};

TEST_F(TextOptions, NewSettingsFileGivesTheDefaults) {
  TfrmTextOpt text(*ressource_);
  EXPECT_EQ(text.objectName(), "frmTextOpt");
  EXPECT_EQ(text.windowTitle(), "Text Options");
  EXPECT_EQ(text.cmbFont->currentText(), "Arial");
  EXPECT_EQ(text.cmbSize->currentText(), "10");  // the missing key's default
  EXPECT_EQ(text.cmbSize->count(), 72);
  EXPECT_EQ(text.StyleLetters(), "");
  EXPECT_EQ(text.AlignLetters(), "LB");
  EXPECT_EQ(text.tbAlpha->value(), 255);
  EXPECT_TRUE(text.cbShadow->isChecked());
  EXPECT_TRUE(text.cbSmooth->isChecked());
  EXPECT_EQ(text.FontColor, 0xFFFFFFFFu);
  EXPECT_EQ(text.bmpColShadow->Color(), 0xFF000000u);
  EXPECT_EQ(text.dfTextOffX->AsInteger(), 5);
  EXPECT_TRUE(text.gaugeBlurRadius->isHidden());
  EXPECT_EQ(text.dfShadowOffY->MinValue(), -9999);
}

TEST_F(TextOptions, SettingsRoundTrip) {
  {
    TfrmTextOpt text(*ressource_);
    text.memText->setPlainText("Hello\nWorld");
    text.cmbFont->setEditText("Liberation Serif");
    text.cmbSize->setCurrentText("36");
    text.pbStyleBold->setChecked(true);
    text.pbStyleUnder->setChecked(true);
    text.pbRight->setChecked(true);
    text.pbTop->setChecked(true);
    text.dfTextOffX->SetValue(-12);
    text.dfShadowOffY->SetValue(7);
    text.cbSmooth->setChecked(false);
    text.tbShadowAlpha->setValue(99);
  }
  const TIniFile ini = Settings();
  // The break is stored as the marker #CR because an ini value has to stay on one line.
  EXPECT_EQ(ini.ReadString("TextMain", "Text", ""), "Hello#CRWorld");
  EXPECT_EQ(ini.ReadString("TextMain", "FontStyle", ""), "BU");
  // The horizontal letter comes first, then the vertical one. Checking right and top has released
  // left and bottom, which are down by default as LB.
  EXPECT_EQ(ini.ReadString("TextMain", "Align", ""), "RT");
  EXPECT_EQ(ini.ReadString("TextMain", "FontSize", ""), "36");
  EXPECT_EQ(ini.ReadString("TextMain", "OffX", ""), "-12");
  EXPECT_EQ(ini.ReadString("TextMain", "Smooth", ""), "0");
  // The colour is stored as a signed 32-bit number: 0xFFFFFFFF is 4294967295, and less 4294967296
  // that is -1.
  EXPECT_EQ(ini.ReadString("TextMain", "FontColor", ""), "-1");

  TfrmTextOpt again(*ressource_);
  EXPECT_EQ(again.memText->toPlainText(), "Hello\nWorld");
  EXPECT_EQ(again.MemoText(), "Hello\r\nWorld");
  EXPECT_EQ(again.cmbFont->currentText(), "Liberation Serif");
  EXPECT_EQ(again.cmbSize->currentText(), "36");
  EXPECT_TRUE(again.pbStyleBold->isChecked());
  EXPECT_FALSE(again.pbStyleItalic->isChecked());
  EXPECT_TRUE(again.pbStyleUnder->isChecked());
  EXPECT_TRUE(again.pbRight->isChecked());
  EXPECT_TRUE(again.pbTop->isChecked());
  EXPECT_FALSE(again.pbBottom->isChecked());
  EXPECT_FALSE(again.pbLeft->isChecked());
  EXPECT_EQ(again.dfTextOffX->AsInteger(), -12);
  EXPECT_EQ(again.dfShadowOffY->AsInteger(), 7);
  EXPECT_FALSE(again.cbSmooth->isChecked());
  EXPECT_EQ(again.tbShadowAlpha->value(), 99);
}

TEST_F(TextOptions, LettersAndStoredValuesTable) {
  struct Case {
    const char* key;
    std::string value;
    std::function<void(TfrmTextOpt&)> check;
  };
  // Letters are accepted in any order and given back in a fixed one, so UB becomes BU and TR
  // becomes RT, while unknown letters are skipped, so xIy becomes I. A font size of 100 ends as
  // 12, unlike a missing key, which gives 10.
  const Case cases[] = {
      {"Text", "a#CRb#CR", [](TfrmTextOpt& t) { EXPECT_EQ(t.MemoText(), "a\r\nb\r\n"); }},
      {"FontStyle", "UB", [](TfrmTextOpt& t) { EXPECT_EQ(t.StyleLetters(), "BU"); }},
      {"FontStyle", "xIy", [](TfrmTextOpt& t) { EXPECT_EQ(t.StyleLetters(), "I"); }},
      {"Align", "TR", [](TfrmTextOpt& t) { EXPECT_EQ(t.AlignLetters(), "RT"); }},
      {"Align", "CB", [](TfrmTextOpt& t) { EXPECT_EQ(t.AlignLetters(), "CB"); }},
      // No letter: the bottom button, down at creation, stays down.
      {"Align", "", [](TfrmTextOpt& t) { EXPECT_EQ(t.AlignLetters(), "B"); }},
      {"FontSize", "100", [](TfrmTextOpt& t) { EXPECT_EQ(t.cmbSize->currentText(), "12"); }},
      {"FontSize", "7", [](TfrmTextOpt& t) { EXPECT_EQ(t.FontSize(), 7); }},
      {"Smooth", "2", [](TfrmTextOpt& t) { EXPECT_TRUE(t.cbSmooth->isChecked()); }},
      {"ShadowBlur", "9", [](TfrmTextOpt& t) { EXPECT_EQ(t.gaugeBlurRadius->value(), 9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The window of the round before has left its values in the section. Without erasing them, its
    // text or alignment would carry over into this case instead of the defaults.
    Settings().EraseSection("TextMain");
    WriteSetting(c.key, c.value);
    TfrmTextOpt text(*ressource_);
    c.check(text);
  }
}

TEST_F(TextOptions, DrawTextLayerTransfersTheSettings) {
  // The view is declared before the window and so is destroyed after it, which keeps the pointer
  // given to SetPreviewView valid for the window's whole life.
  TImgView32 view;
  view.Bitmap() = TBitmap32(300, 200, 0xFF000000);
  TfrmTextOpt text(*ressource_);
  text.SetPreviewView(&view);
  // The closing line break counts as the start of a third, empty line, which is why three lines
  // are measured below.
  text.memText->setPlainText("Hello\nWorld\n");
  text.gaugeBlurRadius->setValue(9);
  text.pbCenter->setChecked(true);
  text.dfShadowOffX->SetValue(3);
  view.Layers().Add<TBitmapLayer>();  // a layer the text must come above
  text.DrawTextLayer(&view);
  ASSERT_NE(text.TextLayer, nullptr);
  EXPECT_EQ(view.Layers().Items(view.Layers().Count() - 1), text.TextLayer);
  const TDFLayerText& layer = *text.TextLayer;
  EXPECT_EQ(layer.Text, "Hello\rWorld\r");
  EXPECT_EQ(MeasureTextBlock(layer).lines.size(), 3);
  // The layer covers the whole 300 by 200 bitmap of the view, so alignment works against the edges
  // of the picture.
  EXPECT_EQ(layer.Location.Right, 300.0f);
  EXPECT_EQ(layer.Location.Bottom, 200.0f);
  // Both values are 2 but come from different buttons: centre was checked above, and bottom is
  // down by default.
  EXPECT_EQ(layer.HorzAlign, 2);
  EXPECT_EQ(layer.VertAlign, 2);
  EXPECT_EQ(layer.Shadow.Blur, 3);  // the hidden slider is not transferred
  EXPECT_EQ(layer.Shadow.OffsetX, 3);
  EXPECT_EQ(layer.Font.Size, 10);
  EXPECT_EQ(layer.AALevel, 4);
  // The text is already drawn when DrawTextLayer returns, so the layer's bitmap can be examined at
  // once.
  EXPECT_FALSE(layer.NeedsRedraw);
  EXPECT_EQ(layer.Bitmap.Width(), 300);

  // A second call must update the same layer; adding another would put the text on the picture
  // twice.
  TDFLayerText* first = text.TextLayer;
  text.DrawTextLayer(&view);
  EXPECT_EQ(text.TextLayer, first);  // reused
  // Clearing the view destroys the layer, so the window's pointer has to become null. The
  // reference taken above is dead from here on as well.
  view.Layers().Clear();
  EXPECT_EQ(text.TextLayer, nullptr);
}

TEST_F(TextOptions, EscapeInTheTextBoxCloses) {
  TfrmTextOpt text(*ressource_);
  // The window must be shown first, or the check for not being visible would hold without the key
  // doing anything.
  text.show();
  text.memText->setFocus();
  // The key goes to the text box, not to the window, so it has to take effect from inside the
  // editor.
  QTest::keyClick(text.memText, Qt::Key_Escape);
  EXPECT_FALSE(text.isVisible());
}

}  // namespace
}  // namespace sw
