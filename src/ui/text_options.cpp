/*
 * Runs the window that sets up the text written onto pictures, with its font, place and shadow,
 * and draws it into a preview. The controls themselves hold the state, apart from the two colours,
 * which live in FontColor and ShadowColor. Settings gathers all of it into one TextSettings and
 * SetSettings spreads one out again; loading, saving and drawing go through this pair. A change in
 * a control reaches ChangedSomething, which restarts Timer1 and calls OnChanged, and the timer's
 * end redraws the text layer. Settings are read at the end of the constructor, once controls and
 * handlers exist, and written in the destructor.
 */
#include "ui/text_options.h"
#include "base/file_name.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/component_tree.h"
#include "app/error_report.h"
#include "app/multilanguage.h"
#include "app/ressource.h"
#include "base/ini_file.h"
#include "batch/text_settings.h"
#include "decorations/text_layer.h"
#include "ui/accessibility.h"
#include "ui/color_swatch.h"
#include "ui/image_view.h"
#include "ui/numeric_edit.h"
#include "ui/option_settings.h"

namespace sw {
namespace {

// The names on the left are the object names given in CreateTextRows, CreateShadowRows and
// CreateControls, so renaming a control means changing its lines here too. The letter after "&" is
// the shortcut. Each is used once, except X and Y, which stand for the offsets of both the text
// and the shadow; a new caption should avoid the letters already taken.
const QStringList kEnglishScript = {
    "[english]",
    "Caption = 'Text Options'",
    "labText.Caption = '&Text'",
    "labFont.Caption = '&Font'",
    "cbSmooth.Caption = '&Smooth'",
    "labColFont.Caption = '&Color'",
    "pbStyleBold.Hint = 'Write the text in bold.'",
    "pbStyleItalic.Hint = 'Write the text in italics.'",
    "pbStyleUnder.Hint = 'Underline the text.'",
    "labTransText.Caption = 'T&ransparency'",
    "labPosition.Caption = '&Position'",
    "pbTop.Hint = 'Place the text at the top of the picture.'",
    "pbBottom.Hint = 'Place the text at the bottom of the picture.'",
    "pbLeft.Hint = 'Align the text with the left edge.'",
    "pbCenter.Hint = 'Center the text between the left and right edges.'",
    "pbRight.Hint = 'Align the text with the right edge.'",
    "labOffXText.Caption = 'Offset &X'",
    "labOffYText.Caption = 'Offset &Y'",
    "cbShadow.Caption = 'Shado&w'",
    "labColShadow.Caption = 'C&olor'",
    "labTransShadow.Caption = 'Tr&ansparency'",
    "labOffXShadow.Caption = 'Offset &X'",
    "labOffYShadow.Caption = 'Offset &Y'",
    "labBlur.Caption = '&Blur'",
    "pbUpdatePreview.Caption = '&Update Preview'",
    "pbClose.Caption = 'Clos&e'",
    // Tooltips: what each option does, in one sentence.
    "memText.Hint = 'The text written onto each picture; it may have several lines.'",
    "cmbFont.Hint = 'The font of the text.'",
    "cmbSize.Hint = 'The font size of the text.'",
    "cbSmooth.Hint = 'Draw the letters with smooth edges.'",
    "bmpColFont.Hint = 'Click to choose the color of the text.'",
    "tbAlpha.Hint = 'How opaque the text is; the further left, the more the picture shows "
    "through.'",
    "dfTextOffX.Hint = 'The distance of the text from the left or right edge, in pixels.'",
    "dfTextOffY.Hint = 'The distance of the text from the top or bottom edge, in pixels.'",
    "cbShadow.Hint = 'Draw a soft shadow behind the text.'",
    "bmpColShadow.Hint = 'Click to choose the color of the shadow.'",
    "tbShadowAlpha.Hint = 'How opaque the shadow is; the further left, the more the picture "
    "shows through.'",
    "dfShadowOffX.Hint = 'How far the shadow is shifted sideways from the text, in pixels.'",
    "dfShadowOffY.Hint = 'How far the shadow is shifted up or down from the text, in pixels.'",
    "pbUpdatePreview.Hint = 'Draw the preview again with these settings.'",
    "cmbSize.AccessibleName = 'Font size'",
    "bmpColFont.AccessibleName = 'Text color'",
    "bmpColShadow.AccessibleName = 'Shadow color'",
    "tbShadowAlpha.AccessibleDescription = 'Shadow'",
    "dfShadowOffX.AccessibleDescription = 'Shadow'",
    "dfShadowOffY.AccessibleDescription = 'Shadow'",
};

// The editor separates lines with LF alone, while TextSettings carries CR LF; MemoText and
// SetMemoText convert between the two.
const QString kCR = QStringLiteral("\r");
const QString kLF = QStringLiteral("\n");

// Returns the widget with its own type, so that a control can be made, named and assigned in one
// expression.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// The range has to come before the value: a new QSlider ends at 99, so a value of 200 set first
// would be cut to 99.
QSlider* Slider(QWidget* parent, const char* name, int maximum, int value) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, maximum);
  slider->setValue(value);
  return slider;
}

// A field for whole pixels. Negative numbers are allowed because an offset may point either way,
// and 5 is what it shows until settings are loaded.
TFnpNumericEdit* Field(QWidget* parent, const char* name) {
  auto* field = Named(new TFnpNumericEdit(parent), name);
  field->SetDecimals(0);
  field->SetMinValue(-9999);
  field->SetValue(5);
  field->setFixedWidth(57);
  return field;
}

// A letter in the button's face, drawn in its style.
QIcon StyleIcon(const QString& letter, bool bold, bool italic, bool underline,
                const QPalette& palette) {
  // The transparent ground lets the button's own face show through, also when it is pressed or
  // under the mouse.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(palette.color(QPalette::ButtonText));
  QFont font("Arial");
  // A size in pixels, not points, keeps the letter within the 16 pixel square whatever the
  // screen's resolution.
  font.setPixelSize(13);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  painter.setFont(font);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
  return QIcon(pixmap);
}

// A page with a block of lines where the position puts the text, in the colours of the
// buttons' text (the page's edge half-way to the button's face), so that a dark theme shows it.
QIcon PositionIcon(Qt::Alignment where, const QPalette& palette) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QColor ink = palette.color(QPalette::ButtonText);
  const QColor face = palette.color(QPalette::Button);
  // The mean is taken per channel: ink 0 on a face of 240 gives an edge of 120.
  painter.setPen(QColor((ink.red() + face.red()) / 2, (ink.green() + face.green()) / 2,
                        (ink.blue() + face.blue()) / 2));
  // With a pen one pixel wide the outline covers pixels 1 to 14, one more than the width passed.
  painter.drawRect(1, 1, 13, 13);
  const int w = where & (Qt::AlignTop | Qt::AlignBottom) ? 9 : 5;
  const int x = where & Qt::AlignLeft ? 3 : where & Qt::AlignRight ? 12 - w : (15 - w) / 2;
  const int y = where & Qt::AlignTop ? 3 : where & Qt::AlignBottom ? 9 : 4;
  const int lines = where & (Qt::AlignTop | Qt::AlignBottom) ? 2 : 4;
  for (int k = 0; k < lines; ++k) painter.fillRect(x, y + 2 * k, w, 1, ink);
  return QIcon(pixmap);
}

// The hint is more than a tooltip: these buttons have no caption, and the constructor's translated
// handler copies the tooltip into the accessible name.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, const QIcon& icon) {
  auto* button = Named(new QToolButton(parent), name);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setToolTip(hint);
  button->setIcon(icon);
  button->setFixedSize(22, 22);
  // A QToolButton takes the focus only by Tab unless told otherwise; this lets a click give it the
  // focus too.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

// The order of the steps matters. Handlers need the controls, and LoadSettings needs both. As the
// handlers are already connected, setting the values here starts Timer1, so the first preview is
// drawn by itself about half a second later, provided SetPreviewView has been called by then.
TfrmTextOpt::TfrmTextOpt(const TfrmRessource& ressource, QWidget* parent)
    : QDialog(parent), ressource_(ressource) {
  SetUniqueWindowName(this, "frmTextOpt");
  setWindowTitle("Text Options");
  setFont(QFont("MS Sans Serif", 8));
  resize(361, 446);
  CreateControls();
  ConnectHandlers();
  Multilanguage1 = new TMultilanguage(this, "Multilanguage1");
  Multilanguage1->SetScript(kEnglishScript);
  // The buttons that show a picture are named by their hints, in the language in force.
  connect(Multilanguage1, &TMultilanguage::translated, this, [this] {
    // Runs after each translation, because the tooltips have just changed language. A button added
    // to the window without a caption belongs in this list.
    for (QToolButton* b :
         {pbStyleBold, pbStyleItalic, pbStyleUnder, pbTop, pbBottom, pbLeft, pbCenter, pbRight}) {
      b->setAccessibleName(b->toolTip());
    }
    // The focus sits in the combo box's inner line edit, so that is where the name is put, taken
    // from the label without its shortcut mark.
    cmbFont->lineEdit()->setAccessibleName(PlainCaption(labFont->text()));
  });
  // Called only after the handler above is connected, so that a translation made during this call
  // reaches it.
  Multilanguage1->Loaded();
  // FormCreate
  bmpColFont->Fill(FontColor);
  bmpColShadow->Fill(ShadowColor);
  // The entries start at 1, so index 11 is size 12. It stays in place when loading fails.
  cmbSize->setCurrentIndex(11);
  RunGuarded([this] { LoadSettings(); });
}

// The controls are still alive here, since Qt deletes child widgets in the base class's
// destructor, after this body. The guard matters: an exception leaving a destructor would end the
// program.
TfrmTextOpt::~TfrmTextOpt() {
  RunGuarded([this] { SaveSettings(); });
}

// Creates the controls and lays them out; the handlers come later, so the starting values set here
// cause no redraw.
void TfrmTextOpt::CreateControls() {
  pbUpdatePreview = Named(new QPushButton("Update Preview", this), "pbUpdatePreview");
  pbClose = Named(new QPushButton("Close", this), "pbClose");
  for (QPushButton* b : {pbUpdatePreview, pbClose}) {
    // In a QDialog push buttons are auto-default, and Enter in one of the fields would press one
    // of them.
    b->setAutoDefault(false);
    b->setMinimumSize(100, 25);
  }
  Timer1 = Named(new QTimer(this), "Timer1");
  // Half a second of rest after the last change before the preview is drawn; ChangedSomething
  // restarts it.
  Timer1->setInterval(500);
  Timer1->setSingleShot(true);
  ColorDialog1 = MakeColorDialog(this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbUpdatePreview);
  buttons->addStretch(1);
  buttons->addWidget(pbClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addLayout(CreateTextRows(), 1);
  layout->addSpacing(8);
  layout->addLayout(CreateShadowRows());
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The buttons were made first; Tab goes from the text down to them.
  QWidget* const order[] = {
      memText,       cmbFont,      cmbSize,      cbSmooth,        pbStyleBold, pbStyleItalic,
      pbStyleUnder,  bmpColFont,   tbAlpha,      pbTop,           pbBottom,    pbLeft,
      pbCenter,      pbRight,      dfTextOffX,   dfTextOffY,      cbShadow,    bmpColShadow,
      tbShadowAlpha, dfShadowOffX, dfShadowOffY, pbUpdatePreview, pbClose};
  // setTabOrder links two widgets at a time, so the pairs must be set from first to last; the 23
  // controls make 22 links. A control added to the window needs its place in the list above.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QLayout* TfrmTextOpt::CreateTextRows() {
  labText = Named(new QLabel("Text", this), "labText");
  memText = Named(new QPlainTextEdit(this), "memText");
  memText->setMinimumHeight(60);
  memText->setTabChangesFocus(true);  // Tab leaves the text for the next control
  labFont = Named(new QLabel("Font", this), "labFont");
  cmbFont = Named(new QComboBox(this), "cmbFont");
  // The name can be typed, so settings that name a font missing on this machine still show and
  // keep it. NoInsert below stops Enter from adding typed names to the list.
  cmbFont->setEditable(true);
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  cmbFont->addItems(families);
  cmbFont->setInsertPolicy(QComboBox::NoInsert);
  cmbFont->setMinimumWidth(140);
  cmbSize = Named(new QComboBox(this), "cmbSize");
  for (int size = 1; size <= 72; ++size) cmbSize->addItem(QString::number(size));
  cbSmooth = Named(new QCheckBox("Smooth", this), "cbSmooth");
  labColFont = Named(new QLabel("Color", this), "labColFont");
  const QPalette& colours = palette();
  pbStyleBold =
      ToolButton(this, "pbStyleBold", "Bold", StyleIcon("B", true, false, false, colours));
  pbStyleItalic =
      ToolButton(this, "pbStyleItalic", "Italic", StyleIcon("I", false, true, false, colours));
  pbStyleUnder =
      ToolButton(this, "pbStyleUnder", "Underline", StyleIcon("U", false, false, true, colours));
  bmpColFont = Named(new TColorSwatch(this), "bmpColFont");
  labTransText = Named(new QLabel("Transparency", this), "labTransText");
  // The value is an alpha, 0 for invisible and 255 for opaque, so moving right makes the text less
  // transparent, although the label says "Transparency".
  tbAlpha = Slider(this, "tbAlpha", 255, 200);
  labPosition = Named(new QLabel("Position", this), "labPosition");
  pbTop = ToolButton(this, "pbTop", "Top", PositionIcon(Qt::AlignTop, colours));
  pbBottom = ToolButton(this, "pbBottom", "Bottom", PositionIcon(Qt::AlignBottom, colours));
  pbLeft = ToolButton(this, "pbLeft", "Left", PositionIcon(Qt::AlignLeft, colours));
  pbCenter = ToolButton(this, "pbCenter", "Center", PositionIcon(Qt::AlignHCenter, colours));
  pbRight = ToolButton(this, "pbRight", "Right", PositionIcon(Qt::AlignRight, colours));
  // A QButtonGroup is exclusive by default. Two groups are needed so that one vertical and one
  // horizontal choice can be down at the same time. Bottom is pressed from the start; the
  // horizontal group has no choice until ApplyAlignLetters makes one.
  vertGroup_ = new QButtonGroup(this);
  vertGroup_->addButton(pbTop);
  vertGroup_->addButton(pbBottom);
  pbBottom->setChecked(true);
  horzGroup_ = new QButtonGroup(this);
  for (QToolButton* b : {pbLeft, pbCenter, pbRight}) horzGroup_->addButton(b);
  labOffXText = Named(new QLabel("Offset X", this), "labOffXText");
  dfTextOffX = Field(this, "dfTextOffX");
  labOffYText = Named(new QLabel("Offset Y", this), "labOffYText");
  dfTextOffY = Field(this, "dfTextOffY");

  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(0, 80);
  grid->addWidget(labText, 0, 0, Qt::AlignTop);
  grid->addWidget(memText, 0, 1);
  // Extra height goes to the text box alone; the other rows keep theirs.
  grid->setRowStretch(0, 1);
  auto* font = new QHBoxLayout;
  font->addWidget(cmbFont, 1);
  font->addWidget(cmbSize);
  font->addWidget(cbSmooth);
  grid->addWidget(labFont, 1, 0);
  grid->addLayout(font, 1, 1);
  auto* style = new QHBoxLayout;
  style->setSpacing(2);
  for (QToolButton* b : {pbStyleBold, pbStyleItalic, pbStyleUnder}) style->addWidget(b);
  style->addSpacing(16);
  style->addWidget(labColFont);
  style->addSpacing(6);
  style->addWidget(bmpColFont);
  style->addStretch(1);
  grid->addLayout(style, 2, 1);
  grid->addWidget(labTransText, 3, 0);
  grid->addWidget(tbAlpha, 3, 1);
  auto* position = new QHBoxLayout;
  position->setSpacing(2);
  position->addWidget(pbTop);
  position->addWidget(pbBottom);
  position->addSpacing(16);
  for (QToolButton* b : {pbLeft, pbCenter, pbRight}) position->addWidget(b);
  position->addStretch(1);
  grid->addWidget(labPosition, 4, 0);
  grid->addLayout(position, 4, 1);
  auto* offsets = new QHBoxLayout;
  offsets->addWidget(dfTextOffX);
  offsets->addSpacing(16);
  offsets->addWidget(labOffYText);
  offsets->addWidget(dfTextOffY);
  offsets->addStretch(1);
  grid->addWidget(labOffXText, 5, 0);
  grid->addLayout(offsets, 5, 1);
  // A label's shortcut letter moves the focus to its buddy. Without a buddy the "&" in the
  // translated caption would have no effect.
  labText->setBuddy(memText);
  labFont->setBuddy(cmbFont);
  labColFont->setBuddy(bmpColFont);
  labTransText->setBuddy(tbAlpha);
  labPosition->setBuddy(pbTop);
  labOffXText->setBuddy(dfTextOffX);
  labOffYText->setBuddy(dfTextOffY);
  return grid;
}

QLayout* TfrmTextOpt::CreateShadowRows() {
  cbShadow = Named(new QCheckBox("Shadow", this), "cbShadow");
  cbShadow->setChecked(true);
  labColShadow = Named(new QLabel("Color", this), "labColShadow");
  bmpColShadow = Named(new TColorSwatch(this), "bmpColShadow");
  labTransShadow = Named(new QLabel("Transparency", this), "labTransShadow");
  tbShadowAlpha = Slider(this, "tbShadowAlpha", 255, 200);
  labOffXShadow = Named(new QLabel("Offset X", this), "labOffXShadow");
  dfShadowOffX = Field(this, "dfShadowOffX");
  labOffYShadow = Named(new QLabel("Offset Y", this), "labOffYShadow");
  dfShadowOffY = Field(this, "dfShadowOffY");
  // The shadow is always blurred with the layer's own radius; this control only keeps a value.
  labBlur = Named(new QLabel("Blur", this), "labBlur");
  // Hidden, yet still part of Settings and SetSettings, so the value survives loading and saving
  // within the slider's range: 12 would come back as 10.
  gaugeBlurRadius = Slider(this, "gaugeBlurRadius", 10, 3);
  labBlur->hide();
  gaugeBlurRadius->hide();

  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(0, 80);
  grid->addWidget(cbShadow, 0, 0, 1, 2);
  grid->addWidget(labColShadow, 1, 0);
  grid->addWidget(bmpColShadow, 1, 1, Qt::AlignLeft);
  grid->addWidget(labTransShadow, 2, 0);
  grid->addWidget(tbShadowAlpha, 2, 1);
  auto* offsets = new QHBoxLayout;
  offsets->addWidget(dfShadowOffX);
  offsets->addSpacing(16);
  offsets->addWidget(labOffYShadow);
  offsets->addWidget(dfShadowOffY);
  offsets->addStretch(1);
  grid->addWidget(labOffXShadow, 3, 0);
  grid->addLayout(offsets, 3, 1);
  grid->addWidget(labBlur, 4, 0);
  grid->addWidget(gaugeBlurRadius, 4, 1);
  labColShadow->setBuddy(bmpColShadow);
  labTransShadow->setBuddy(tbShadowAlpha);
  labOffXShadow->setBuddy(dfShadowOffX);
  labOffYShadow->setBuddy(dfShadowOffY);
  labBlur->setBuddy(gaugeBlurRadius);
  return grid;
}

// The controls that describe the text share one handler without parameters, which fits signals of
// differing arguments. The swatches go through bmpColFontClick instead, as a colour has to be
// chosen first.
void TfrmTextOpt::ConnectHandlers() {
  const auto changed = [this] { ChangedSomething(); };
  connect(memText, &QPlainTextEdit::textChanged, this, changed);
  // Lets eventFilter see a key before the text box handles it.
  memText->installEventFilter(this);
  connect(cmbFont, &QComboBox::currentTextChanged, this, changed);
  connect(cmbSize, &QComboBox::currentTextChanged, this, changed);
  for (QCheckBox* box : {cbSmooth, cbShadow}) connect(box, &QCheckBox::toggled, this, changed);
  for (QToolButton* b :
       {pbStyleBold, pbStyleItalic, pbStyleUnder, pbTop, pbBottom, pbLeft, pbCenter, pbRight}) {
    connect(b, &QToolButton::toggled, this, changed);
  }
  for (QSlider* slider : {tbAlpha, tbShadowAlpha, gaugeBlurRadius}) {
    connect(slider, &QSlider::valueChanged, this, changed);
  }
  for (TFnpNumericEdit* field : {dfTextOffX, dfTextOffY, dfShadowOffX, dfShadowOffY}) {
    connect(field, &TFnpNumericEdit::change, this, changed);
  }
  connect(bmpColFont, &TColorSwatch::clicked, this, [this] { bmpColFontClick(bmpColFont); });
  connect(bmpColShadow, &TColorSwatch::clicked, this, [this] { bmpColFontClick(bmpColShadow); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // previewView_ is read at the click, not now, so a view set after construction is used; without
  // one DrawTextLayer does nothing.
  connect(pbUpdatePreview, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { DrawTextLayer(previewView_); }); });
  connect(pbClose, &QPushButton::clicked, this, [this] { close(); });
}

// The type is tested before the cast, since only a key event may be read as a QKeyEvent. Returning
// true ends the handling there, so the dialog does not react to the same Escape again; other keys
// take their normal way.
bool TfrmTextOpt::eventFilter(QObject* watched, QEvent* event) {
  // memTextKeyDown: Escape in the text box closes the window like the button.
  if (watched == memText && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    pbClose->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The listener may be called after this window is gone, because the view keeps it; the QPointer is
// null by then and nothing is touched. While the window lives, clearing the layers resets
// TextLayer, and the next DrawTextLayer adds a new one. A null view just turns the preview off.
void TfrmTextOpt::SetPreviewView(TImgView32* view) {
  previewView_ = view;
  if (view == nullptr) return;
  QPointer<TfrmTextOpt> self(this);
  view->Layers().AddClearListener([self] {
    if (!self.isNull()) self->TextLayer = nullptr;
  });
}

QString TfrmTextOpt::MemoText() const {
  return memText->toPlainText().replace(kLF, kCR + kLF);
}

// CR LF must be replaced before single CRs. The other way round "a\r\nb" would turn into "a\n\nb"
// and gain an empty line.
void TfrmTextOpt::SetMemoText(const QString& text) {
  QString lines = QString(text).replace(kCR + kLF, kLF);
  memText->setPlainText(lines.replace(kCR, kLF));
}

// Falls back to 10 when the box holds no number, for instance when no entry is selected.
int TfrmTextOpt::FontSize() const {
  bool ok = false;
  const int size = cmbSize->currentText().trimmed().toInt(&ok);
  return ok ? size : 10;
}

// The order is fixed as B, I, U: bold and underlined give "BU", plain text gives an empty string.
QString TfrmTextOpt::StyleLetters() const {
  QString letters;
  if (pbStyleBold->isChecked()) letters += 'B';
  if (pbStyleItalic->isChecked()) letters += 'I';
  if (pbStyleUnder->isChecked()) letters += 'U';
  return letters;
}

// The horizontal letter comes first, so centred at the bottom is "CB". "B" means bottom here and
// bold in StyleLetters; the two strings must not be mixed up.
QString TfrmTextOpt::AlignLetters() const {
  QString letters;
  if (pbLeft->isChecked()) letters += 'L';
  if (pbCenter->isChecked()) letters += 'C';
  if (pbRight->isChecked()) letters += 'R';
  if (pbTop->isChecked()) letters += 'T';
  if (pbBottom->isChecked()) letters += 'B';
  return letters;
}

// Sets all three buttons, so a letter that is absent releases its button; capitals only.
void TfrmTextOpt::ApplyStyleLetters(const QString& letters) {
  pbStyleBold->setChecked(letters.contains('B'));
  pbStyleItalic->setChecked(letters.contains('I'));
  pbStyleUnder->setChecked(letters.contains('U'));
}

void TfrmTextOpt::ApplyAlignLetters(const QString& letters) {
  // In an exclusive group, pressing a button releases the others, and the only button that is
  // down cannot be released: one button of a group stays down once one was.
  const std::pair<QToolButton*, QChar> buttons[] = {
      {pbLeft, 'L'}, {pbCenter, 'C'}, {pbRight, 'R'}, {pbTop, 'T'}, {pbBottom, 'B'}};
  // With Left down and "RT" given, releasing Left has no effect, but pressing Right then lets it
  // go. A string without a horizontal letter leaves that group as it was, and with "LR" the later
  // entry, Right, wins.
  for (const auto& [button, letter] : buttons) button->setChecked(letters.contains(letter));
}

// Shows the current settings in view. The layer is made on first use and then reused, and it is
// brought to the front each time so that layers added since do not cover it.
void TfrmTextOpt::DrawTextLayer(TImgView32* view) {
  if (view == nullptr) return;
  if (TextLayer == nullptr) TextLayer = view->Layers().Add<TDFLayerText>();
  view->Layers().BringToFront(TextLayer);
  TDFLayerText& layer = *TextLayer;
  const TBitmap32& picture = view->Bitmap();
  // The picture's size is read for every drawing, so the text finds its place again after another
  // picture has been put into the view.
  Settings().ApplyTo(layer, picture.Width(), picture.Height());
  layer.NeedsRedraw = true;
  layer.Redraw();
  view->Changed();
}

// Each change starts the wait afresh: changes at 0, 300 and 600 ms lead to a single drawing at
// about 1100 ms. OnChanged does not wait and is called for every change.
void TfrmTextOpt::ChangedSomething() {
  Timer1->stop();
  Timer1->start();
  if (OnChanged) OnChanged();
}

void TfrmTextOpt::Timer1Timer() {
  Timer1->stop();
  // The guard keeps a failed drawing from throwing through Qt's event loop, which does not support
  // exceptions from handlers.
  RunGuarded([this] { DrawTextLayer(previewView_); });
}

// When no colour was chosen nothing changes. Otherwise it is copied into the member, because
// Settings reads FontColor and ShadowColor and not the swatches, and the change is announced by
// hand.
void TfrmTextOpt::bmpColFontClick(TColorSwatch* swatch) {
  if (!ChooseSwatchColor(*ColorDialog1, *swatch)) return;
  if (swatch == bmpColFont) {
    FontColor = swatch->Color();
  } else {
    ShadowColor = swatch->Color();
  }
  ChangedSomething();
}

// All reading is done before SetSettings, so when it throws the controls keep the values they
// show.
void TfrmTextOpt::LoadSettings() {
  const TIniFile ini(FileNameBytes(ressource_.GetSettingsFileName()));
  TextSettings stored;
  stored.Load(ini);
  ReadWindowBounds(ini, "TextMainFormPos", *this);
  SetSettings(stored);
}

// The file name is asked for anew, so after a switch of the settings file the values go into the
// file that is current now, not the one they were loaded from. Commit has to follow both writers.
void TfrmTextOpt::SaveSettings() {
  TIniFile ini(FileNameBytes(ressource_.GetSettingsFileName()));
  TIniUpdate update(ini);  // one write of the file for all keys
  Settings().Save(ini);
  WriteWindowBounds(ini, "TextMainFormPos", *this);
  update.Commit();
}

// Takes a snapshot of the window without changing anything; a new field has to be added here and
// in SetSettings alike, or it is lost between loading and saving.
TextSettings TfrmTextOpt::Settings() const {
  TextSettings s;
  s.text = MemoText();
  s.fontName = cmbFont->currentText();
  s.fontSize = FontSize();
  s.fontStyle = StyleLetters();
  s.fontColor = FontColor;
  s.fontAlpha = tbAlpha->value();
  s.align = AlignLetters();
  s.offX = dfTextOffX->AsInteger();
  s.offY = dfTextOffY->AsInteger();
  s.shadow = cbShadow->isChecked();
  s.shadowColor = ShadowColor;
  s.shadowAlpha = tbShadowAlpha->value();
  s.shadowOffX = dfShadowOffX->AsInteger();
  s.shadowOffY = dfShadowOffY->AsInteger();
  s.shadowBlur = gaugeBlurRadius->value();
  // Only on and off are kept: SetSettings ticks the box for any value above 0, so a stored 1 is
  // given back as 4.
  s.smooth = cbSmooth->isChecked() ? 4 : 0;
  return s;
}

// The setters fire the change handlers, so OnChanged can run several times during this call while
// some controls still hold old values. The timer restarts each time, and the preview is drawn
// once, after all values are in place.
void TfrmTextOpt::SetSettings(const TextSettings& s) {
  FontColor = s.fontColor;
  tbAlpha->setValue(s.fontAlpha);
  dfTextOffX->SetValue(s.offX);
  dfTextOffY->SetValue(s.offY);
  cbShadow->setChecked(s.shadow);
  ShadowColor = s.shadowColor;
  tbShadowAlpha->setValue(s.shadowAlpha);
  dfShadowOffX->SetValue(s.shadowOffX);
  dfShadowOffY->SetValue(s.shadowOffY);
  gaugeBlurRadius->setValue(s.shadowBlur);
  // Sets the text and not an index, so that a font that is not in the list keeps its name.
  cmbFont->setEditText(s.fontName);
  bmpColFont->Fill(FontColor);
  bmpColShadow->Fill(ShadowColor);
  SetMemoText(s.text);
  ApplyStyleLetters(s.fontStyle);
  ApplyAlignLetters(s.align);
  // Size 24 is found at index 23. A size outside 1 to 72, such as 100, is not found and becomes
  // index 11, size 12.
  const int index = cmbSize->findText(QString::number(s.fontSize));
  cmbSize->setCurrentIndex(index >= 0 ? index : 11);
  cbSmooth->setChecked(s.smooth > 0);
}

}  // namespace sw
