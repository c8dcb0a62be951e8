#pragma once

#include <QDialog>
#include <functional>

#include "batch/frame_settings.h"
#include "decorations/frame.h"

class QCheckBox;
class QColorDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

namespace sw {

class TColorSwatch;
class TFnpNumericEdit;
class TImgView32;
class TMultilanguage;
class TfrmRessource;

// "Frame Options": the frame's settings and its two layers over the preview. The widths it
// computes and draws with are kept in a TFrameWidths of its owner, which outlives it. Not
// modal; "Close" only hides it.
class TfrmFrameOpt : public QDialog {
  Q_OBJECT

 public:
  // Settings are read from and written to the settings file that ressource names at the time.
  TfrmFrameOpt(TFrameWidths& widths, const TfrmRessource& ressource, QWidget* parent = nullptr);
  ~TfrmFrameOpt() override;

  // The view whose picture is framed; the window forgets its layers when the view's list is
  // cleared.
  void SetPreviewView(TImgView32* view);
  TImgView32* PreviewView() const { return previewView_; }

  // The widths for a picture of that size, kept in the widths given at creation.
  const FrameSizes& ComputeFrameSizes(const TBitmap32& picture);
  // Recomputes the widths from the view's picture and draws both layers over it.
  void DrawFrameLayers(TImgView32* view);
  void LoadSettings();
  void SaveSettings();
  void SetBigColor(TColor32 color);
  void SetSmallColor(TColor32 color);
  // The controls as a plain description of the frame.
  FrameOptions ReadOptions() const;
  // The controls as the stored settings, and back.
  FrameSettings Settings() const;
  void SetSettings(const FrameSettings& settings);

  TColor32 BigColor = 0xFF000000;
  TColor32 SmallColor = 0xFFFFFFFF;
  std::function<void()> OnFrameInsideChanged;
  // After any change of the frame's options (the file a run writes changes with them).
  std::function<void()> OnChanged;
  TBitmapLayer* FrameLayer = nullptr;
  TBitmapLayer* BackgroundLayer = nullptr;

  QCheckBox* cbFrameInside;
  QCheckBox* cbBlur;
  QSlider* gaugeBlurRadius;
  QCheckBox* cbBigFrame;
  QLabel* labTrans;
  QSlider* gaugeTransBig;
  QLabel* labColBig;
  TColorSwatch* imgBigColor;
  QLabel* labTopBig;
  TFnpNumericEdit* dfTopBig;
  QLabel* labLeftBig;
  TFnpNumericEdit* dfLeftBig;
  QLabel* labRightBig;
  TFnpNumericEdit* dfRightBig;
  QLabel* labBottomBig;
  TFnpNumericEdit* dfBottomBig;
  QCheckBox* cbSmallFrame;
  QSlider* GaugeTransSmall;
  QLabel* labColorSm;
  TColorSwatch* imgSmallColor;
  QLabel* labDistSm;
  TFnpNumericEdit* dfDistSmall;
  QLabel* labTopSm;
  TFnpNumericEdit* dfTopSmall;
  QLabel* labLeftSm;
  TFnpNumericEdit* dfLeftSmall;
  QLabel* labRightSm;
  TFnpNumericEdit* dfRightSmall;
  QLabel* labBottomSm;
  TFnpNumericEdit* dfBottomSmall;
  QRadioButton* rbPixel;
  QRadioButton* rbPercent;
  QPushButton* pbUpdatePreview;
  QPushButton* pbClose;
  QTimer* Timer1;
  QColorDialog* ColorDialog1;
  TMultilanguage* Multilanguage1;

 private:
  void CreateControls();
  void ConnectHandlers();
  void changedSomething();
  void Timer1Timer();
  void imgBigColorClick(TColorSwatch* swatch);
  void cbFrameInsideClick();

  TFrameWidths& widths_;
  const TfrmRessource& ressource_;
  TImgView32* previewView_ = nullptr;
};

}  // namespace sw
