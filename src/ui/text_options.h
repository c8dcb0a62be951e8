#pragma once

#include <QDialog>
#include <functional>

#include "batch/text_settings.h"
#include "pipeline/bitmap32.h"

class QButtonGroup;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace sw {

class TColorSwatch;
class TDFLayerText;
class TFnpNumericEdit;
class TImgView32;
class TMultilanguage;
class TfrmRessource;

// "Text Options": lines of text with a soft drop shadow over the preview, at a corner or edge
// with pixel offsets. Not modal; "Close" and Escape only hide it.
class TfrmTextOpt : public QDialog {
  Q_OBJECT

 public:
  // Settings are read from and written to the settings file that ressource names at the time.
  explicit TfrmTextOpt(const TfrmRessource& ressource, QWidget* parent = nullptr);
  ~TfrmTextOpt() override;

  // The view that receives the text layer; the window forgets the layer when the view's list
  // is cleared.
  void SetPreviewView(TImgView32* view);
  TImgView32* PreviewView() const { return previewView_; }

  // Creates the text layer if needed, brings it to the front and draws the window's text.
  void DrawTextLayer(TImgView32* view);
  void LoadSettings();
  void SaveSettings();
  // The controls as the stored settings, and back.
  TextSettings Settings() const;
  void SetSettings(const TextSettings& settings);
  // After any change of the text's options (the file a run writes changes with them).
  std::function<void()> OnChanged;

  // The memo's text with lines ended by CR LF.
  QString MemoText() const;
  void SetMemoText(const QString& text);
  // "B", "I", "U" of the style buttons that are down; "L"/"C"/"R" then "T"/"B" for the position.
  QString StyleLetters() const;
  QString AlignLetters() const;
  void ApplyStyleLetters(const QString& letters);
  void ApplyAlignLetters(const QString& letters);
  // The size list's text as a number, 10 when it is none.
  int FontSize() const;

  TColor32 FontColor = 0xFFFFFFFF;
  TColor32 ShadowColor = 0xFF000000;
  TDFLayerText* TextLayer = nullptr;

  QLabel* labText;
  QPlainTextEdit* memText;
  QLabel* labFont;
  QComboBox* cmbFont;
  QComboBox* cmbSize;
  QCheckBox* cbSmooth;
  QLabel* labColFont;
  QToolButton* pbStyleBold;
  QToolButton* pbStyleItalic;
  QToolButton* pbStyleUnder;
  TColorSwatch* bmpColFont;
  QLabel* labTransText;
  QSlider* tbAlpha;
  QLabel* labPosition;
  QToolButton* pbTop;
  QToolButton* pbBottom;
  QToolButton* pbLeft;
  QToolButton* pbCenter;
  QToolButton* pbRight;
  QLabel* labOffXText;
  TFnpNumericEdit* dfTextOffX;
  QLabel* labOffYText;
  TFnpNumericEdit* dfTextOffY;
  QCheckBox* cbShadow;
  QLabel* labColShadow;
  TColorSwatch* bmpColShadow;
  QLabel* labTransShadow;
  QSlider* tbShadowAlpha;
  QLabel* labOffXShadow;
  TFnpNumericEdit* dfShadowOffX;
  QLabel* labOffYShadow;
  TFnpNumericEdit* dfShadowOffY;
  QLabel* labBlur;
  QSlider* gaugeBlurRadius;
  QPushButton* pbUpdatePreview;
  QPushButton* pbClose;
  QTimer* Timer1;
  QColorDialog* ColorDialog1;
  TMultilanguage* Multilanguage1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const TfrmRessource& ressource_;
  void CreateControls();
  QLayout* CreateTextRows();
  QLayout* CreateShadowRows();
  void ConnectHandlers();
  void ChangedSomething();
  void Timer1Timer();
  void bmpColFontClick(TColorSwatch* swatch);

  QButtonGroup* vertGroup_;
  QButtonGroup* horzGroup_;
  TImgView32* previewView_ = nullptr;
};

}  // namespace sw
