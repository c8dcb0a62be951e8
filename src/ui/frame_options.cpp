/*
 * Runs the frame options dialog: it builds the controls, turns their state into FrameOptions, and
 * draws the frame as layers over a preview view. Most changes go through changedSomething, which
 * tells the owner at once and redraws the preview after a short pause; the "inside" box instead
 * goes to a callback of its own. ReadOptions is the one place where the controls are read, and
 * preview, size computation and saving build on it. Settings are loaded at the end of construction
 * and saved on destruction. The preview needs SetPreviewView first, and the layer pointers held
 * here are dropped when that view's layers are cleared.
 */
#include "ui/frame_options.h"
#include "base/file_name.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app/component_tree.h"
#include "app/error_report.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "app/ressource.h"
#include "batch/frame_settings.h"
#include "ui/color_swatch.h"
#include "ui/image_view.h"
#include "ui/numeric_edit.h"
#include "ui/option_settings.h"

namespace sw {
namespace {

// Each line addresses a control by the object name it gets in CreateControls, with the same
// spelling, such as the capital G of GaugeTransSmall. Renaming a control there means renaming its
// Caption, Hint and accessibility lines here. An & marks the letter that works with Alt.
const QStringList kEnglishScript = {
    "[english]",
    "Caption = 'Frame Options'",
    "cbFrameInside.Caption = 'Frame &inside picture (crop)'",
    "cbBlur.Caption = '&Blur Background'",
    "cbBigFrame.Caption = 'Bi&g frame'",
    "labTrans.Caption = '&Transparency'",
    "labColBig.Caption = 'C&olor'",
    "labTopBig.Caption = 'To&p'",
    "labLeftBig.Caption = '&Left'",
    "labRightBig.Caption = '&Right'",
    "labBottomBig.Caption = 'Botto&m'",
    "cbSmallFrame.Caption = '&Small frame (inside Big frame)'",
    "labColorSm.Caption = 'C&olor'",
    "labDistSm.Caption = '&Distance'",
    "labTopSm.Caption = 'To&p'",
    "labLeftSm.Caption = '&Left'",
    "labRightSm.Caption = '&Right'",
    "labBottomSm.Caption = 'Botto&m'",
    "rbPixel.Caption = 'in Pi&xel'",
    "rbPercent.Caption = 'in Perc&ent (%)'",
    "pbUpdatePreview.Caption = '&Update Preview'",
    "pbClose.Caption = '&Close'",
    // Tooltips: what each option does, in one sentence.
    "cbFrameInside.Hint = 'Draw the frame over the edges of the picture instead of around it, "
    "so that its size stays the same.'",
    "cbBlur.Hint = 'Show a blurred copy of the picture under the big frame.'",
    "gaugeBlurRadius.Hint = 'How strongly the picture under the big frame is blurred.'",
    "cbBigFrame.Hint = 'Draw the big frame, a band along the edges of the picture.'",
    "gaugeTransBig.Hint = 'How opaque the big frame is; the further left, the more the picture "
    "shows through.'",
    "imgBigColor.Hint = 'Click to choose the color of the big frame.'",
    "dfTopBig.Hint = 'The width of the big frame at the top.'",
    "dfLeftBig.Hint = 'The width of the big frame on the left.'",
    "dfRightBig.Hint = 'The width of the big frame on the right.'",
    "dfBottomBig.Hint = 'The width of the big frame at the bottom.'",
    "cbSmallFrame.Hint = 'Draw a thin line inside the big frame.'",
    "GaugeTransSmall.Hint = 'How opaque the small frame is; the further left, the more the "
    "picture shows through.'",
    "imgSmallColor.Hint = 'Click to choose the color of the small frame.'",
    "dfDistSmall.Hint = 'How far the small frame lies from the edge of the picture.'",
    "dfTopSmall.Hint = 'The line width of the small frame at the top.'",
    "dfLeftSmall.Hint = 'The line width of the small frame on the left.'",
    "dfRightSmall.Hint = 'The line width of the small frame on the right.'",
    "dfBottomSmall.Hint = 'The line width of the small frame at the bottom.'",
    "rbPixel.Hint = 'Widths and distance are given in pixels.'",
    "rbPercent.Hint = 'Widths and distance are given in percent of the longer side of the "
    "picture.'",
    "pbUpdatePreview.Hint = 'Draw the preview again with these settings.'",
    "gaugeBlurRadius.AccessibleName = 'Blur radius'",
    "gaugeTransBig.AccessibleName = 'Transparency of the big frame'",
    "GaugeTransSmall.AccessibleName = 'Transparency of the small frame'",
    "imgBigColor.AccessibleName = 'Color of the big frame'",
    "imgSmallColor.AccessibleName = 'Color of the small frame'",
    "dfTopBig.AccessibleDescription = 'Big frame'",
    "dfLeftBig.AccessibleDescription = 'Big frame'",
    "dfRightBig.AccessibleDescription = 'Big frame'",
    "dfBottomBig.AccessibleDescription = 'Big frame'",
    "dfDistSmall.AccessibleDescription = 'Small frame'",
    "dfTopSmall.AccessibleDescription = 'Small frame'",
    "dfLeftSmall.AccessibleDescription = 'Small frame'",
    "dfRightSmall.AccessibleDescription = 'Small frame'",
    "dfBottomSmall.AccessibleDescription = 'Small frame'",
};

// Returns the widget with its own type, so that creating, naming and assigning a control fit in
// one expression.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QSlider* Slider(QWidget* parent, const char* name, int maximum, int value) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  // The range has to come before the value: a new slider ends at 99, and a start value of 200
  // would be cut to that.
  slider->setRange(0, maximum);
  slider->setValue(value);
  return slider;
}

TFnpNumericEdit* Field(QWidget* parent, const char* name, double value) {
  auto* field = Named(new TFnpNumericEdit(parent), name);
  field->SetDecimals(2);
  field->SetValue(value);
  field->setFixedWidth(65);
  return field;
}

// A field's value, 0 while its text is no number (the user is still typing).
double ValueOf(const TFnpNumericEdit* field) {
  try {
    return field->Value();
  } catch (const std::exception&) {
    // The 0 goes wherever ReadOptions is used: a preview drawn while a field is half typed uses 0
    // for it, and so does a save at that moment.
    return 0;
  }
}

}  // namespace

TfrmFrameOpt::TfrmFrameOpt(TFrameWidths& widths, const TfrmRessource& ressource, QWidget* parent)
    : QDialog(parent), widths_(widths), ressource_(ressource) {
  SetUniqueWindowName(this, "frmFrameOpt");
  setWindowTitle("Frame Options");
  setFont(QFont("MS Sans Serif", 8));
  resize(497, 410);
  CreateControls();
  // Handlers are connected before the settings are loaded, so controls that the load changes
  // already start Timer1 through changedSomething. The start values set in CreateControls come
  // earlier and trigger nothing.
  ConnectHandlers();
  Multilanguage1 = new TMultilanguage(this, "Multilanguage1");
  // The script must be in place before Loaded is called, and the controls must already exist with
  // their names.
  Multilanguage1->SetScript(kEnglishScript);
  Multilanguage1->Loaded();
  // FormCreate
  SetBigColor(0xFF000000);
  // Both colors get a value before the load, so that they are defined even when LoadSettings fails
  // before it reaches them.
  SetSmallColor(0xFFFFFFFF);
  RunGuarded([this] { LoadSettings(); });
}

TfrmFrameOpt::~TfrmFrameOpt() {
  // The controls are still alive here, because child widgets are deleted only after this body, in
  // the base class destructor. Saving any later would read controls that are gone.
  RunGuarded([this] { SaveSettings(); });
}

// Creates every control with its start value, then lays them out, then sets the keyboard order.
// The values given here stand until LoadSettings replaces them at the end of the constructor.
void TfrmFrameOpt::CreateControls() {
  cbFrameInside = Named(new QCheckBox("Frame inside picture (crop)", this), "cbFrameInside");
  cbFrameInside->setChecked(true);
  cbBlur = Named(new QCheckBox("Blur Background", this), "cbBlur");
  gaugeBlurRadius = Slider(this, "gaugeBlurRadius", 10, 3);

  cbBigFrame = Named(new QCheckBox("Big frame", this), "cbBigFrame");
  cbBigFrame->setChecked(true);
  labTrans = Named(new QLabel("Transparency", this), "labTrans");
  gaugeTransBig = Slider(this, "gaugeTransBig", 255, 200);
  labColBig = Named(new QLabel("Color", this), "labColBig");
  imgBigColor = Named(new TColorSwatch(this), "imgBigColor");
  labTopBig = Named(new QLabel("Top", this), "labTopBig");
  dfTopBig = Field(this, "dfTopBig", 3);
  labLeftBig = Named(new QLabel("Left", this), "labLeftBig");
  dfLeftBig = Field(this, "dfLeftBig", 3);
  labRightBig = Named(new QLabel("Right", this), "labRightBig");
  dfRightBig = Field(this, "dfRightBig", 3);
  labBottomBig = Named(new QLabel("Bottom", this), "labBottomBig");
  dfBottomBig = Field(this, "dfBottomBig", 3);

  cbSmallFrame = Named(new QCheckBox("Small frame (inside Big frame)", this), "cbSmallFrame");
  cbSmallFrame->setChecked(true);
  GaugeTransSmall = Slider(this, "GaugeTransSmall", 255, 255);
  labColorSm = Named(new QLabel("Color", this), "labColorSm");
  imgSmallColor = Named(new TColorSwatch(this), "imgSmallColor");
  labDistSm = Named(new QLabel("Distance", this), "labDistSm");
  dfDistSmall = Field(this, "dfDistSmall", 2);
  labTopSm = Named(new QLabel("Top", this), "labTopSm");
  dfTopSmall = Field(this, "dfTopSmall", 0.3);
  labLeftSm = Named(new QLabel("Left", this), "labLeftSm");
  dfLeftSmall = Field(this, "dfLeftSmall", 0.3);
  labRightSm = Named(new QLabel("Right", this), "labRightSm");
  dfRightSmall = Field(this, "dfRightSmall", 0.3);
  labBottomSm = Named(new QLabel("Bottom", this), "labBottomSm");
  dfBottomSmall = Field(this, "dfBottomSmall", 0.3);

  rbPixel = Named(new QRadioButton("in Pixel", this), "rbPixel");
  rbPercent = Named(new QRadioButton("in Percent (%)", this), "rbPercent");
  // Both radio buttons have the dialog as parent, which makes them one exclusive group: checking
  // one releases the other.
  rbPercent->setChecked(true);
  pbUpdatePreview = Named(new QPushButton("Update Preview", this), "pbUpdatePreview");
  pbClose = Named(new QPushButton("Close", this), "pbClose");
  for (QPushButton* b : {pbUpdatePreview, pbClose}) {
    // Push buttons in a dialog are auto-default, so Enter typed in a number field would press one
    // of them. Turned off, Enter neither closes the window nor redraws the preview.
    b->setAutoDefault(false);
    b->setMinimumSize(100, 25);
  }
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(500);
  // One tick for each start; changedSomething restarts the timer, so a series of changes ends in a
  // single redraw.
  Timer1->setSingleShot(true);
  ColorDialog1 = MakeColorDialog(this);

  // Two columns under the two check boxes at the top: big frame left, small frame right.
  auto* top = new QGridLayout;
  top->addWidget(cbFrameInside, 0, 0, 1, 2);
  top->addWidget(cbBlur, 1, 0);
  top->addWidget(gaugeBlurRadius, 1, 1);
  top->setColumnMinimumWidth(0, 140);
  top->setColumnStretch(2, 1);
  top->setContentsMargins(0, 0, 0, 0);

  auto* big = new QGridLayout;
  big->addWidget(cbBigFrame, 0, 0, 1, 2);
  big->addWidget(labTrans, 1, 0);
  big->addWidget(gaugeTransBig, 1, 1);
  big->addWidget(labColBig, 2, 0);
  big->addWidget(imgBigColor, 2, 1, Qt::AlignLeft);
  // Fills row 3 so that Top, Left, Right and Bottom take rows 4 to 7 in both columns; the small
  // side starts one row earlier with its distance.
  big->addWidget(new QWidget(this), 3, 0);  // the small side's "Distance" row
  const std::pair<QLabel*, TFnpNumericEdit*> bigFields[] = {{labTopBig, dfTopBig},
                                                            {labLeftBig, dfLeftBig},
                                                            {labRightBig, dfRightBig},
                                                            {labBottomBig, dfBottomBig}};
  int row = 4;
  for (const auto& [label, field] : bigFields) {
    big->addWidget(label, row, 0);
    // The row advances only here, after the label has been placed, so label and field share a row.
    big->addWidget(field, row++, 1, Qt::AlignLeft);
  }

  auto* small = new QGridLayout;
  small->addWidget(cbSmallFrame, 0, 0, 1, 2);
  // No label stands in this row of the small column. The slider's name for screen readers comes
  // from its AccessibleName line in kEnglishScript.
  small->addWidget(GaugeTransSmall, 1, 1);
  small->addWidget(labColorSm, 2, 0);
  small->addWidget(imgSmallColor, 2, 1, Qt::AlignLeft);
  const std::pair<QLabel*, TFnpNumericEdit*> smallFields[] = {{labDistSm, dfDistSmall},
                                                              {labTopSm, dfTopSmall},
                                                              {labLeftSm, dfLeftSmall},
                                                              {labRightSm, dfRightSmall},
                                                              {labBottomSm, dfBottomSmall}};
  row = 3;
  for (const auto& [label, field] : smallFields) {
    small->addWidget(label, row, 0);
    small->addWidget(field, row++, 1, Qt::AlignLeft);
  }
  for (QGridLayout* column : {big, small}) {
    column->setColumnMinimumWidth(0, 90);
    column->setColumnStretch(1, 1);
    column->setVerticalSpacing(6);
  }
  auto* columns = new QHBoxLayout;
  columns->addLayout(big, 1);
  columns->addSpacing(24);
  columns->addLayout(small, 1);

  auto* units = new QHBoxLayout;
  units->addWidget(rbPixel);
  units->addSpacing(24);
  units->addWidget(rbPercent);
  units->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbUpdatePreview);
  buttons->addStretch(1);
  buttons->addWidget(pbClose);

  // Alt and a caption's letter reach the control beside it; Tab goes down the big frame's
  // column, then the small frame's.
  labTrans->setBuddy(gaugeTransBig);
  // A label passes its Alt letter on only when it has a buddy. Several letters occur twice, such
  // as P for both Top fields; Qt then moves between the matches instead of picking one.
  for (const auto& [label, field] : bigFields) label->setBuddy(field);
  for (const auto& [label, field] : smallFields) label->setBuddy(field);
  labColBig->setBuddy(imgBigColor);
  labColorSm->setBuddy(imgSmallColor);
  QWidget* const order[] = {
      cbFrameInside, cbBlur,      gaugeBlurRadius, cbBigFrame,  gaugeTransBig, imgBigColor,
      dfTopBig,      dfLeftBig,   dfRightBig,      dfBottomBig, cbSmallFrame,  GaugeTransSmall,
      imgSmallColor, dfDistSmall, dfTopSmall,      dfLeftSmall, dfRightSmall,  dfBottomSmall,
      rbPixel,       rbPercent,   pbUpdatePreview, pbClose};
  // Each call ties one control to the one before it, so the calls must run from front to back to
  // give the whole chain. A new control needs its place in the array.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addLayout(top);
  layout->addSpacing(16);
  layout->addLayout(columns);
  layout->addSpacing(12);
  layout->addLayout(units);
  layout->addStretch(1);
  layout->addLayout(buttons);
}

void TfrmFrameOpt::ConnectHandlers() {
  const auto changed = [this] { changedSomething(); };
  // cbFrameInside is not in this list: its toggle goes to cbFrameInsideClick and neither starts
  // the timer nor calls OnChanged.
  for (QCheckBox* box : {cbBlur, cbBigFrame, cbSmallFrame}) {
    connect(box, &QCheckBox::toggled, this, changed);
  }
  for (QSlider* slider : {gaugeBlurRadius, gaugeTransBig, GaugeTransSmall}) {
    connect(slider, &QSlider::valueChanged, this, changed);
  }
  for (TFnpNumericEdit* field : {dfTopBig, dfLeftBig, dfRightBig, dfBottomBig, dfDistSmall,
                                 dfTopSmall, dfLeftSmall, dfRightSmall, dfBottomSmall}) {
    connect(field, &TFnpNumericEdit::change, this, changed);
  }
  // Switching the unit toggles both buttons, so OnChanged is called twice, while the restarted
  // timer still gives one redraw.
  for (QRadioButton* rb : {rbPixel, rbPercent}) connect(rb, &QRadioButton::toggled, this, changed);
  // A change of the box, from the user or from a load, re-renders the preview.
  connect(cbFrameInside, &QCheckBox::toggled, this, [this] { cbFrameInsideClick(); });
  connect(imgBigColor, &TColorSwatch::clicked, this, [this] { imgBigColorClick(imgBigColor); });
  connect(imgSmallColor, &TColorSwatch::clicked, this, [this] { imgBigColorClick(imgSmallColor); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(pbUpdatePreview, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { DrawFrameLayers(previewView_); }); });
  connect(pbClose, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmFrameOpt::SetPreviewView(TImgView32* view) {
  previewView_ = view;
  if (view == nullptr) return;
  // The listener is stored with the view's layers and may be called after this dialog is gone. The
  // QPointer turns null when the dialog is destroyed, which a captured this would not.
  QPointer<TfrmFrameOpt> self(this);
  view->Layers().AddClearListener([self] {
    if (self.isNull()) return;
    // After a clear the layers may no longer be used. With null pointers, the next DrawFrameLayers
    // passes none on instead of the old ones.
    self->FrameLayer = nullptr;
    self->BackgroundLayer = nullptr;
  });
}

FrameOptions TfrmFrameOpt::ReadOptions() const {
  FrameOptions o;
  o.inside = cbFrameInside->isChecked();
  o.blur = cbBlur->isChecked();
  o.blurRadius = gaugeBlurRadius->value();
  o.bigFrame = cbBigFrame->isChecked();
  o.bigAlpha = gaugeTransBig->value();
  // Colors come from the members and not from the swatches, so each change of a swatch has to be
  // copied to its member, as SetBigColor and imgBigColorClick do.
  o.bigColor = BigColor;
  o.smallFrame = cbSmallFrame->isChecked();
  o.smallAlpha = GaugeTransSmall->value();
  o.smallColor = SmallColor;
  // None is a real case: SetSettings releases both buttons when the stored settings name no unit.
  o.unit = rbPixel->isChecked()     ? TFrameUnit::Pixel
           : rbPercent->isChecked() ? TFrameUnit::Percent
                                    : TFrameUnit::None;
  o.bigLeft = ValueOf(dfLeftBig);
  o.bigTop = ValueOf(dfTopBig);
  o.bigRight = ValueOf(dfRightBig);
  o.bigBottom = ValueOf(dfBottomBig);
  o.smallLeft = ValueOf(dfLeftSmall);
  o.smallTop = ValueOf(dfTopSmall);
  o.smallRight = ValueOf(dfRightSmall);
  o.smallBottom = ValueOf(dfBottomSmall);
  o.smallDistance = ValueOf(dfDistSmall);
  return o;
}

const FrameSizes& TfrmFrameOpt::ComputeFrameSizes(const TBitmap32& picture) {
  // Takes only the picture's width and height; no pixel is read, and no layer is touched.
  return widths_.Compute(ReadOptions(), picture.Width(), picture.Height());
}

void TfrmFrameOpt::DrawFrameLayers(TImgView32* view) {
  if (view == nullptr) return;
  // The two layer pointers travel through this struct: the function gets the layers of the last
  // drawing and leaves the current ones in it, which are then copied back to the members.
  TFrameLayers held{BackgroundLayer, FrameLayer};
  widths_.Remember(
      sw::DrawFrameLayers(view->Bitmap(), view->Layers(), ReadOptions(), held, widths_.Last()));
  BackgroundLayer = held.background;
  FrameLayer = held.frame;
  view->Changed();
}

// Sets member and swatch together so that ReadOptions and the window agree. It does not call
// changedSomething; callers that want a redraw must see to it.
void TfrmFrameOpt::SetBigColor(TColor32 color) {
  BigColor = color;
  imgBigColor->Fill(color);
}

void TfrmFrameOpt::SetSmallColor(TColor32 color) {
  SmallColor = color;
  imgSmallColor->Fill(color);
}

void TfrmFrameOpt::changedSomething() {
  // Each change starts the wait again: with changes at 0, 200 and 400 ms, the preview is drawn
  // once, at about 900 ms. OnChanged does not wait and is called for each change.
  Timer1->stop();
  Timer1->start();
  if (OnChanged) OnChanged();
}

void TfrmFrameOpt::Timer1Timer() {
  Timer1->stop();
  RunGuarded([this] { DrawFrameLayers(previewView_); });
}

void TfrmFrameOpt::imgBigColorClick(TColorSwatch* swatch) {
  // When no color was chosen, the members, the timer and OnChanged are left alone.
  if (!ChooseSwatchColor(*ColorDialog1, *swatch)) return;
  // Serves both swatches, so the one that was clicked decides which member takes the color;
  // whatever is not imgBigColor counts as the small frame's.
  if (swatch == imgBigColor) {
    BigColor = swatch->Color();
  } else {
    SmallColor = swatch->Color();
  }
  changedSomething();
}

void TfrmFrameOpt::cbFrameInsideClick() {
  // The callback may be unset, as it is for a toggle that happens while the constructor loads the
  // settings, before an owner can assign it.
  if (OnFrameInsideChanged) OnFrameInsideChanged();
}

void TfrmFrameOpt::LoadSettings() {
  const TIniFile ini(FileNameBytes(ressource_.GetSettingsFileName()));
  FrameSettings stored;
  stored.Load(ini);
  // Goes through the controls, so whatever differs from their present state sends its change
  // signals, just as if the user had set it.
  SetSettings(stored);
  ReadWindowBounds(ini, "FrameMainFormPos", *this);
}

void TfrmFrameOpt::SaveSettings() {
  TIniFile ini(FileNameBytes(ressource_.GetSettingsFileName()));
  TIniUpdate update(ini);  // one write of the file for all keys
  Settings().Save(ini);
  WriteWindowBounds(ini, "FrameMainFormPos", *this);
  update.Commit();
}

// Uses the same reading of the controls as the preview, including 0 for a field whose text is no
// number.
FrameSettings TfrmFrameOpt::Settings() const { return FrameSettings::From(ReadOptions()); }

// Can be called at any time after construction. Each box or slider that really changes calls
// changedSomething, so OnChanged may run several times with only part of the settings applied; the
// redraw waits for the timer and sees them all.
void TfrmFrameOpt::SetSettings(const FrameSettings& s) {
  cbFrameInside->setChecked(s.inside);
  gaugeTransBig->setValue(s.transValue);
  GaugeTransSmall->setValue(s.transValueSmall);
  cbBlur->setChecked(s.blur);
  // Sliders limit what they are given: a stored radius of 25 becomes 10, and the next save writes
  // 10 back.
  gaugeBlurRadius->setValue(s.blurValue);
  cbBigFrame->setChecked(s.bigFrame);
  cbSmallFrame->setChecked(s.smallFrame);
  // Radio buttons of one group: a file that sets neither leaves both released, and the
  // widths then keep their last values.
  if (!s.inPixel && !s.inPercent) {
    for (QRadioButton* rb : {rbPixel, rbPercent}) {
      // Qt does not let the checked button of an exclusive group be released, so exclusiveness is
      // lifted for the moment of the change and restored afterwards.
      rb->setAutoExclusive(false);
      rb->setChecked(false);
      rb->setAutoExclusive(true);
    }
  }
  if (s.inPixel) rbPixel->setChecked(true);
  // When both units are set, percent wins: it is checked last, and that releases rbPixel.
  if (s.inPercent) rbPercent->setChecked(true);
  SetBigColor(s.bigColor);
  dfTopBig->SetValue(s.bigTop);
  dfLeftBig->SetValue(s.bigLeft);
  dfRightBig->SetValue(s.bigRight);
  dfBottomBig->SetValue(s.bigBottom);
  // The colors send no change through changedSomething, so when only a color differs, the preview
  // stays as it is until the next drawing.
  SetSmallColor(s.smallColor);
  dfTopSmall->SetValue(s.smallTop);
  dfLeftSmall->SetValue(s.smallLeft);
  dfRightSmall->SetValue(s.smallRight);
  dfBottomSmall->SetValue(s.smallBottom);
  dfDistSmall->SetValue(s.smallDistance);
}

}  // namespace sw
