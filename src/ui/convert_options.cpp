/*
 * Builds the dialog that decides where converted pictures go and what they are called, and answers
 * those questions for single files. The controls hold the state: Options reads them into a
 * DestinationOptions and SetOptions writes them back, with the settings file loaded in the
 * constructor and saved in the destructor. Policy wraps the options in a TDestinationPolicy that
 * lasts over several files, which BuildDestinationName consults for each name. StartRun has to
 * come before the files of a run, and RunEnded brings the policy's counter and remembered answer
 * back into the window.
 */
#include "ui/convert_options.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/atomic_file.h"
#include "app/component_tree.h"
#include "app/error_report.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "batch/safe_copy.h"
#include "base/error.h"
#include "ui/browse_folder.h"
#include "ui/msg_box.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

// "..." stays as designed in every language: the script does not name it.
const QStringList kEnglishScript = {
    "[english]",
    "labDest.Caption = 'Destination'",
    "rbDirFixed.Caption = '&Use this Directory:'",
    "rbDirSource.Caption = '&Same Directory as Sourcefile'",
    "labFilename.Caption = 'Filename'",
    "labFilenamePlaceholder.Caption = '[Filename]'",
    "labNameNumber.Caption = '&Name (# for numbers):'",
    "labStartCounter.Caption = 'Start &counting at:'",
    "rbNameCounter.Caption = '&Rename files using counter:'",
    "rbNamePrefix.Caption = '&Original Name with prefix / suffix:'",
    "pbCancel.Caption = 'C&ancel'",
    "pbStart.Caption = 'S&tart Conversion'",
    "Caption = 'Convert Settings'",
    "cbUseOrigFiledate.Caption = 'Keep file &date'",
    "cbKeepFolders.Caption = 'Keep su&b-folders'",
    "labIfExists.Caption = '&If the file exists:'",
    "cmbIfExists.Items = 'ask\\nreplace\\nskip\\nadd a number: name (2)\\n'",
    "Label1.Caption = 'Options'",
    // Tooltips: what each option does, in one sentence.
    "rbDirSource.Hint = 'Write each converted picture into the folder of its source.'",
    "rbDirFixed.Hint = 'Write all converted pictures into the folder given here.'",
    "dfDestDir.Hint = 'The folder the converted pictures are written to.'",
    "pbDestDir.Hint = 'Choose the destination folder.'",
    "cbKeepFolders.Hint = 'Recreate the sub-folders of an added folder below the destination "
    "folder.'",
    "rbNamePrefix.Hint = 'Name each file after its source, with a text before and after the "
    "name.'",
    "dfPrefix.Hint = 'The text placed before the original name.'",
    "dfSuffix.Hint = 'The text placed after the original name.'",
    "rbNameCounter.Hint = 'Name the files with a running number instead of their original "
    "names.'",
    "dfNewName.Hint = 'The new name; each # stands for one digit of the number.'",
    "dfCountStart.Hint = 'The number the first file gets.'",
    "cbUseOrigFiledate.Hint = 'Give each converted file the date of its source.'",
    "cmbIfExists.Hint = 'What happens when a file of that name already exists.'",
    "pbStart.Hint = 'Start converting with these settings.'",
    "dfDestDir.AccessibleName = 'Destination folder'",
    "pbDestDir.AccessibleName = 'Choose the destination folder'",
    "dfPrefix.AccessibleName = 'Prefix'",
    "dfSuffix.AccessibleName = 'Suffix'",
};

// The choices of "If the file exists:", in the list's order.
constexpr ExistsPolicy kExistsChoices[] = {ExistsPolicy::Ask, ExistsPolicy::Replace,
                                           ExistsPolicy::Skip, ExistsPolicy::Number};

// Returns the widget with its own type, so it can be created and named in one expression. The
// language script addresses controls by these names, so renaming one means changing the script as
// well.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QLabel* BoldLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = Named(new QLabel(text, parent), name);
  // Starts from the font the label inherited and changes only its weight, which is why the
  // constructor sets the dialog's font before it creates the panels.
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLineEdit* TextField(QWidget* parent, const char* name, const QString& text, int width) {
  auto* field = Named(new QLineEdit(text, parent), name);
  // Only a lower limit: the layout may still widen the field.
  field->setMinimumWidth(width);
  return field;
}

// A panel's grid with the designed margins: captions at 8, controls indented to 20.
QGridLayout* PanelGrid(QWidget* panel) {
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(8, 6, 8, 4);
  grid->setColumnMinimumWidth(0, 12);
  return grid;
}

// The labels of the counter options sit 20 pixels right of the radio buttons.
QHBoxLayout* Indented(QWidget* label) {
  // Created without a parent; the grid takes ownership when the row is added to it.
  auto* row = new QHBoxLayout;
  row->addSpacing(20);
  row->addWidget(label);
  return row;
}

// Sets both buttons of a radio pair; exclusivity is lifted so that both may end unchecked.
void SetRadioPair(QButtonGroup* group, QRadioButton* first, bool firstOn, QRadioButton* second,
                  bool secondOn) {
  // While the group is exclusive, Qt does not let the checked button be unchecked directly. When
  // both are asked for, the second one wins, because the first is cleared after it.
  group->setExclusive(false);
  first->setChecked(firstOn);
  second->setChecked(secondOn);
  if (secondOn) first->setChecked(false);  // checking a button unchecks its partner
  group->setExclusive(true);
}

}  // namespace

// Both pointers are borrowed and may be null. Without ressource no settings are loaded or stored,
// and without question no one is asked about existing files. A ressource that is given must
// outlive the window, because the destructor saves through it.
TfrmConvertOpt::TfrmConvertOpt(QWidget* parent, TfrmMsgBox* question,
                               const TfrmRessource* ressource)
    : QDialog(parent), question_(question), ressource_(ressource) {
  SetUniqueWindowName(this, "frmConvertOpt");
  setWindowTitle("Convert Settings");
  setFont(QFont("Tahoma", 8));
  resize(536, 305);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(0);
  layout->addWidget(CreateDestinationPanel());
  layout->addWidget(CreateFilenamePanel());
  layout->addWidget(CreateOptionsPanel());
  layout->addStretch(1);
  pbStart = Named(new QPushButton("Start Conversion", this), "pbStart");
  pbStart->setMinimumSize(153, 25);
  pbStart->setDefault(true);
  pbCancel = Named(new QPushButton("Cancel", this), "pbCancel");
  pbCancel->setMinimumSize(75, 25);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 0);
  buttons->addWidget(pbStart);
  buttons->addSpacing(19);
  buttons->addWidget(pbCancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // The chooser is kept in a member that pbDestDirClick calls, so it can be replaced without
  // touching that method. This default opens the folder dialog on top of this window.
  ChooseFolder = [this](const QString& title, const QString& root, QString& folder) {
    return BrowseForFolder(title, root, folder, this);
  };
  connect(dfDestDir, &QLineEdit::textChanged, this, [this] { dfDestDirChange(); });
  connect(pbDestDir, &QToolButton::clicked, this,
          [this] { RunGuarded([this] { pbDestDirClick(); }); });
  connect(pbStart, &QPushButton::clicked, this, [this] { RunGuarded([this] { pbStartClick(); }); });
  // Cancel only closes the window; it does not bring back the earlier values of the controls.
  connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);

  Multilanguage1 = new TMultilanguage(this, "Multilanguage1");
  Multilanguage1->SetScript(kEnglishScript);
  Multilanguage1->Loaded();

  // FormCreate
  Loading = false;
  Counter = 0;
  // Comes last because it fills controls that must exist by then.
  LoadDestinationSettings();
}

// The body runs before QDialog deletes the child widgets, so Options can still read them here.
TfrmConvertOpt::~TfrmConvertOpt() {
  // Also after Cancel: edited options, and the next counter value, are kept.
  RunGuarded([this] { SaveDestinationSettings(); });
}

QWidget* TfrmConvertOpt::CreateDestinationPanel() {
  auto* panel = new QWidget(this);
  panel->setMinimumHeight(73);
  auto* grid = PanelGrid(panel);
  labDest = BoldLabel(panel, "labDest", "Destination");
  rbDirSource = Named(new QRadioButton("Same Directory as Sourcefile", panel), "rbDirSource");
  rbDirSource->setChecked(true);
  rbDirFixed = Named(new QRadioButton("Use this Directory:", panel), "rbDirFixed");
  dfDestDir = TextField(panel, "dfDestDir", QString(), 337);
  pbDestDir = Named(new QToolButton(panel), "pbDestDir");
  pbDestDir->setText("...");
  pbDestDir->setAutoRaise(true);
  pbDestDir->setFixedSize(23, 22);
  pbDestDir->setFocusPolicy(Qt::StrongFocus);
  // An explicit group rather than the buttons' automatic exclusivity, since SetRadioPair has to
  // switch the exclusivity off for a moment.
  dirGroup_ = new QButtonGroup(this);
  dirGroup_->addButton(rbDirSource);
  dirGroup_->addButton(rbDirFixed);
  grid->addWidget(labDest, 0, 0, 1, 4);
  grid->addWidget(rbDirSource, 1, 1, 1, 3);
  grid->addWidget(rbDirFixed, 2, 1);
  grid->addWidget(dfDestDir, 2, 2);
  grid->addWidget(pbDestDir, 2, 3);
  // Only a fixed folder has sub-folders of its own.
  cbKeepFolders = Named(new QCheckBox("Keep sub-folders", panel), "cbKeepFolders");
  // Disabled to match the preset choice of the source's folder. The toggled signal then keeps it
  // in step, also when SetOptions changes the radio buttons. Disabling does not clear the check
  // mark, and Options reports the mark either way.
  cbKeepFolders->setEnabled(false);
  connect(rbDirFixed, &QRadioButton::toggled, cbKeepFolders, &QWidget::setEnabled);
  grid->addWidget(cbKeepFolders, 3, 2, 1, 2);
  grid->setColumnStretch(2, 1);
  return panel;
}

QWidget* TfrmConvertOpt::CreateFilenamePanel() {
  auto* panel = new QWidget(this);
  panel->setMinimumHeight(120);
  auto* grid = PanelGrid(panel);
  labFilename = BoldLabel(panel, "labFilename", "Filename");
  rbNamePrefix =
      Named(new QRadioButton("Original Name with prefix / suffix:", panel), "rbNamePrefix");
  rbNamePrefix->setChecked(true);
  dfPrefix = TextField(panel, "dfPrefix", "comp_", 149);
  labFilenamePlaceholder = Named(new QLabel("[Filename]", panel), "labFilenamePlaceholder");
  labFilenamePlaceholder->setAlignment(Qt::AlignCenter);
  labFilenamePlaceholder->setMinimumWidth(50);
  dfSuffix = TextField(panel, "dfSuffix", QString(), 53);
  rbNameCounter = Named(new QRadioButton("Rename files using counter:", panel), "rbNameCounter");
  labNameNumber = Named(new QLabel("Name (# for numbers):", panel), "labNameNumber");
  dfNewName = TextField(panel, "dfNewName", "Compressed_####", 157);
  labStartCounter = Named(new QLabel("Start counting at:", panel), "labStartCounter");
  dfCountStart = Named(new TFnpNumericEdit(panel), "dfCountStart");
  dfCountStart->SetDecimals(0);
  dfCountStart->SetThousends(false);
  dfCountStart->SetValue(0);
  dfCountStart->setFixedWidth(57);
  // The buddy receives the focus when the user types the label's mnemonic, which the script sets
  // with "&".
  labNameNumber->setBuddy(dfNewName);
  labStartCounter->setBuddy(dfCountStart);
  nameGroup_ = new QButtonGroup(this);
  nameGroup_->addButton(rbNamePrefix);
  nameGroup_->addButton(rbNameCounter);

  auto* prefixRow = new QHBoxLayout;
  // Spare width is shared 3 to 1 between prefix and suffix; the placeholder between them gets
  // none.
  prefixRow->addWidget(dfPrefix, 3);
  prefixRow->addWidget(labFilenamePlaceholder);
  prefixRow->addWidget(dfSuffix, 1);
  grid->addWidget(labFilename, 0, 0, 1, 3);
  grid->addWidget(rbNamePrefix, 1, 1, 1, 1);
  grid->addLayout(prefixRow, 1, 2);
  grid->addWidget(rbNameCounter, 2, 1, 1, 2);
  grid->addLayout(Indented(labNameNumber), 3, 1);
  grid->addWidget(dfNewName, 3, 2, Qt::AlignLeft);
  grid->addLayout(Indented(labStartCounter), 4, 1);
  grid->addWidget(dfCountStart, 4, 2, Qt::AlignLeft);
  grid->setColumnStretch(2, 1);
  return panel;
}

QWidget* TfrmConvertOpt::CreateOptionsPanel() {
  auto* panel = new QWidget(this);
  panel->setMinimumHeight(56);
  auto* grid = PanelGrid(panel);
  Label1 = BoldLabel(panel, "Label1", "Options");
  cbUseOrigFiledate = Named(new QCheckBox("Keep file date", panel), "cbUseOrigFiledate");
  labIfExists = Named(new QLabel("If the file exists:", panel), "labIfExists");
  cmbIfExists = Named(new QComboBox(panel), "cmbIfExists");
  // The positions matter, not the words: entry number n stands for kExistsChoices[n]. The list,
  // that array and the Items line of the script must keep the same order.
  cmbIfExists->addItems({"ask", "replace", "skip", "add a number: name (2)"});
  labIfExists->setBuddy(cmbIfExists);
  auto* existsRow = new QHBoxLayout;
  existsRow->addWidget(labIfExists);
  existsRow->addWidget(cmbIfExists);
  existsRow->addStretch(1);
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(cbUseOrigFiledate, 1, 1);
  grid->addLayout(existsRow, 2, 1);
  grid->setColumnStretch(1, 1);
  return panel;
}

// Takes a snapshot of the controls as they are now, including fields whose radio button is not
// chosen.
DestinationOptions TfrmConvertOpt::Options() const {
  DestinationOptions o;
  o.dirSource = rbDirSource->isChecked();
  o.dirFixed = rbDirFixed->isChecked();
  o.destDir = dfDestDir->text();
  o.namePrefix = rbNamePrefix->isChecked();
  o.prefix = dfPrefix->text();
  o.suffix = dfSuffix->text();
  o.nameCounter = rbNameCounter->isChecked();
  o.numberName = dfNewName->text();
  o.startCounting = dfCountStart->AsInteger();
  o.keepFileDate = cbUseOrigFiledate->isChecked();
  o.keepFolders = cbKeepFolders->isChecked();
  const int choice = cmbIfExists->currentIndex();
  // A combo box without a selection reports -1; the default of DestinationOptions then stays.
  // Index 2, for example, gives Skip.
  if (choice >= 0 && choice < static_cast<int>(std::size(kExistsChoices))) {
    o.ifExists = kExistsChoices[choice];
  }
  return o;
}

void TfrmConvertOpt::SetOptions(const DestinationOptions& o) {
  SetRadioPair(dirGroup_, rbDirSource, o.dirSource, rbDirFixed, o.dirFixed);
  // Changing this text fires dfDestDirChange, which checks rbDirFixed unless Loading is set.
  // Stored options that name the source's folder and also hold a directory would otherwise come up
  // with the fixed folder chosen, so LoadDestinationSettings sets Loading around this call.
  dfDestDir->setText(o.destDir);
  SetRadioPair(nameGroup_, rbNamePrefix, o.namePrefix, rbNameCounter, o.nameCounter);
  dfPrefix->setText(o.prefix);
  dfSuffix->setText(o.suffix);
  dfNewName->setText(o.numberName);
  dfCountStart->SetValue(o.startCounting);
  cbUseOrigFiledate->setChecked(o.keepFileDate);
  cbKeepFolders->setChecked(o.keepFolders);
  const auto* choice = std::find(std::begin(kExistsChoices), std::end(kExistsChoices), o.ifExists);
  // The position in the array is the list index, so Number selects entry 3.
  cmbIfExists->setCurrentIndex(static_cast<int>(choice - std::begin(kExistsChoices)));
}

void TfrmConvertOpt::LoadDestinationSettings() {
  Loading = true;
  // Clears Loading on each way out, including the early return below and an exception while
  // reading the file. If the flag stayed set, typing a folder would no longer select the fixed
  // directory.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{Loading};
  if (ressource_ == nullptr) return;  // no settings file: the designed defaults stay
  const TIniFile ini(FileNameBytes(ressource_->GetSettingsFileName()));
  DestinationOptions stored;
  stored.Load(ini);
  SetOptions(stored);
  // Remembered so that saving can tell a number typed by the user from one that merely came from
  // the file.
  storedCounter_ = stored.startCounting;
  // An existing policy was built for the earlier options and counter, so the next call of Policy
  // makes a new one. References handed out before become invalid here.
  policy_.reset();
}

// Writes the current controls, not the values the window opened with. Without a settings file it
// does nothing.
void TfrmConvertOpt::SaveDestinationSettings() {
  if (ressource_ == nullptr) return;
  const std::string file = FileNameBytes(ressource_->GetSettingsFileName());
  TIniFile ini(file);
  TIniUpdate update(ini);  // the folder's lock, and one write of the file for all keys
  DestinationOptions options = Options();
  // Unless a number was typed in since, the file's counter stands: another run may have
  // taken numbers meanwhile.
  if (options.startCounting == storedCounter_) {
    // If 5 was loaded and the field still says 5 while the file now says 12, then 12 is kept. If
    // the user typed 20, the comparison fails and 20 is written.
    options.startCounting = ini.ReadInteger("Destination", "StartCounting", storedCounter_);
  }
  options.Save(ini);
  update.Commit();
  // Updated after the commit, so a save that throws leaves the old value for the next comparison.
  storedCounter_ = options.startCounting;
}

// Builds the policy on first use and keeps it, so that the counter and a remembered answer last
// from one file to the next. Options and asker are passed in again at each call, so a control
// changed in between takes effect for the next file. The window owns the policy, and the reference
// holds until LoadDestinationSettings drops it.
TDestinationPolicy& TfrmConvertOpt::Policy() {
  if (!policy_) {
    // The numbers of numbered names are taken from the settings file and stored there.
    const std::string file =
        ressource_ == nullptr ? std::string() : FileNameBytes(ressource_->GetSettingsFileName());
    policy_ = std::make_unique<TDestinationPolicy>(Options(), file, storedCounter_);
    // A new policy starts from the window's Counter, so StartRun sets that member before it calls
    // Policy.
    policy_->StartRun(Counter);
  }
  policy_->SetOptions(Options());
  TDestinationPolicy::Asker ask;
  // When nobody is there to ask, or no question window was given, the policy receives an empty
  // function.
  if (!NoOneToAsk && question_ != nullptr) {
    ask = [this](const QString& path) {
      // The window's message texts are looked up at the time of the question, with default texts
      // when there is no ressource. Capturing this is sound because the window owns the policy
      // holding the function.
      return AskFileExists(*question_, ressource_ ? ressource_->Texts : MessageTexts(), path);
    };
  }
  policy_->SetExists(Options().ifExists, std::move(ask));
  return *policy_;
}

// Copies the policy's state back into the window and does nothing when no policy was built.
// BuildDestinationName calls it after each file.
void TfrmConvertOpt::RunEnded() {
  if (!policy_) return;
  Counter = policy_->Counter();
  // The field below and this value are both renewed, so that numbers used up by a run are not
  // mistaken for typed ones as long as the two agree.
  storedCounter_ = policy_->StoredCounter();
  dfCountStart->SetValue(Counter);
  // Translates the policy's remembered answer into the window's own type; None also clears an
  // earlier answer.
  switch (policy_->RememberedAnswer()) {
    case TDestinationPolicy::Remembered::Replace:
      OverwriteAnswer = TOverwriteAnswer::Yes;
      break;
    case TDestinationPolicy::Remembered::Skip:
      OverwriteAnswer = TOverwriteAnswer::No;
      break;
    case TDestinationPolicy::Remembered::None:
      OverwriteAnswer = TOverwriteAnswer::None;
      break;
  }
}

// Gives the full path to write source to, or an empty string when the policy gives no name or the
// file is to be skipped. The path was free at the time of the check, or may be replaced.
QString TfrmConvertOpt::BuildDestinationName(const QString& source, const QString& subFolder,
                                             OutputFormat format) {
  TDestinationPolicy& policy = Policy();
  policy.SetFormat(format);
  // The destructor calls RunEnded on each return below, so the counter shown is up to date also
  // after a skip.
  struct Shown {
    TfrmConvertOpt& window;
    ~Shown() { window.RunEnded(); }
  } shown{*this};
  QString reason;
  const QString name = policy.NameIn(source, subFolder, reason);
  QString path = name;
  // Each pass deals with one path that is taken, and the policy is consulted again for each.
  // Numbering starts at 2, because the unnumbered file counts as the first.
  for (int number = 2; !path.isEmpty() && IsExistingFile(path); ++number) {
    switch (policy.IfExists(path, reason)) {
      case TBatchDestinations::WhenExists::Replace:
        return path;
      case TBatchDestinations::WhenExists::Skip:
        return QString();
      case TBatchDestinations::WhenExists::Number:
        // Built from the first name and not from the last attempt, so the numbers do not pile up:
        // after (2) comes (3), not (2) (3).
        path = NumberedPath(name, number);
        break;
    }
  }
  return path;
}

void TfrmConvertOpt::ApplyFileDate(const QString& source, const QString& dest) {
  // Reads the check box at the moment of the call, not as it was when the run started.
  if (cbUseOrigFiledate->isChecked()) CopyFileDate(source, dest);
}

// Forgets the previous run's answer and takes the start number from the field. Counter must be set
// before Policy is called, since a policy built there starts from it.
void TfrmConvertOpt::StartRun() {
  OverwriteAnswer = TOverwriteAnswer::None;
  Counter = dfCountStart->AsInteger();
  Policy().StartRun(Counter);
}

void TfrmConvertOpt::dfDestDirChange() {
  // Typing a folder implies that it should be used, so the matching radio button is chosen; text
  // set while loading must not do that.
  if (!Loading) rbDirFixed->setChecked(true);
}

void TfrmConvertOpt::pbDestDirClick() {
  // The chooser gives folders without a closing "/": such a folder opens as itself, not at
  // its parent.
  const QString typed = dfDestDir->text();
  // Typed text that is no existing folder falls back to its folder part, and when that is empty to
  // the program's folder. The result is a local copy, so a cancelled dialog leaves the field as it
  // was.
  QString folder = QFileInfo(typed).isDir() ? typed : FolderPart(typed);
  if (folder.isEmpty()) folder = QString::fromStdString(ProgramFolder());
  const QString title = ressource_ ? ressource_->Texts.selectFolder : MessageTexts().selectFolder;
  if (!ChooseFolder(title, QString(), folder)) return;
  rbDirFixed->setFocus();
  // Done explicitly because setText sends no change signal when the chosen folder equals the text
  // already there.
  rbDirFixed->setChecked(true);
  dfDestDir->setText(folder);
}

void TfrmConvertOpt::pbStartClick() {
  // The run is prepared before the dialog closes, so its state is ready when the caller sees the
  // accepted result.
  StartRun();
  accept();
}

void TfrmConvertOpt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Translating comes before the size is fixed, because the captions decide how much room the
  // layout asks for.
  RunGuarded([this] { Multilanguage1->Translate(); });
  // A fixed dialog: its designed size, or more when the language's captions need it.
  setFixedSize(QSize(536, 305).expandedTo(layout()->sizeHint()));
  if (parentWidget() != nullptr) {
    // Centring uses this window's own rectangle, so it has to follow the call that fixes the size.
    move(parentWidget()->window()->frameGeometry().center() - rect().center());
  }
}

}  // namespace sw
