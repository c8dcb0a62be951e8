#include "ui/setting_browser.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/component_tree.h"
#include "app/error_report.h"
#include "app/multilanguage.h"
#include "app/ressource.h"
#include "base/file_name.h"
#include "run/settings_folder.h"
#include "run/settings_name.h"

namespace sw {
namespace {

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QString QFolderOf(const QString& path) {
  return FileNameFromBytes(FolderOf(FileNameBytes(path)));
}

QString QFileNameOf(const QString& path) {
  return FileNameFromBytes(FileNameOf(FileNameBytes(path)));
}

// The selection keeps its colours when the list loses the focus.
void KeepSelectionVisible(QWidget* list) {
  QPalette pal = list->palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  }
  list->setPalette(pal);
}

}  // namespace

QString ShowSettingsSaveDialog(QWidget* parent, const QString& folder) {
  // Qt's dialog never changes the process's current folder, where the work file is written.
  QFileDialog dialog(parent, QString(), folder, QCoreApplication::translate("sw", "Settings") + " (*.ini)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("INI"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

TfrmSettingBrowser::TfrmSettingBrowser(TfrmRessource& ressource, QWidget* owner)
    : QWidget(owner, Qt::Window), ressource_(ressource) {
  SetUniqueWindowName(this, "frmSettingBrowser");
  setWindowTitle("Setting Browser");
  resize(300, 400);

  Panel1 = Named(new QFrame(this), "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedHeight(33);
  pbSaveSetting = Named(new QToolButton(Panel1), "pbSaveSetting");
  pbSaveSetting->setText("add current setting...");
  pbSaveSetting->setAutoRaise(true);
  pbSaveSetting->setMinimumSize(181, 22);
  Bevel1 = Named(new QFrame(Panel1), "Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(4, 6, 0, 0);
  panelLayout->setSpacing(0);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(pbSaveSetting);
  buttonRow->addStretch(1);
  panelLayout->addLayout(buttonRow);
  panelLayout->addStretch(1);
  panelLayout->addWidget(Bevel1);

  lvSettings = Named(new QTreeWidget(this), "lvSettings");
  lvSettings->setColumnCount(1);
  lvSettings->setHeaderLabels({"Name"});
  lvSettings->setRootIsDecorated(false);
  lvSettings->setFrameShape(QFrame::NoFrame);
  lvSettings->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSettings->setSelectionBehavior(QAbstractItemView::SelectRows);
  // An edited entry would name a file that does not exist; entries are file names only.
  lvSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSettings->setUniformRowHeights(true);
  lvSettings->header()->setSectionsClickable(false);
  lvSettings->header()->setStretchLastSection(true);
  KeepSelectionVisible(lvSettings);

  ListBox1 = Named(new QListWidget(this), "ListBox1");
  ListBox1->addItem("Name");
  ListBox1->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(lvSettings, 1);

  SaveDialog1 = ShowSettingsSaveDialog;
  connect(pbSaveSetting, &QToolButton::clicked, this,
          [this] { RunGuarded([this] { pbSaveSettingClick(); }); });
  connect(lvSettings->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) { SelectionChanged(selected); });

  Multilanguage1 = new TMultilanguage(this, "Multilanguage1");
  connect(Multilanguage1, &TMultilanguage::translated, this, [this] { LngTranslate(); });
  Multilanguage1->SetScript({"[english]", "pbSaveSetting.Caption = 'add c&urrent setting...'",
                             "ListBox1.Items = 'Name\\n'",
                             "pbSaveSetting.Hint = 'Save the current settings as a new settings "
                             "file.'",
                             "lvSettings.Hint = 'Click a settings file to use its settings.'",
                             "lvSettings.AccessibleName = 'Settings files'"});
}

void TfrmSettingBrowser::DockInto(QWidget* tabSheet) {
  DockForm(this, tabSheet);
  show();
  repaint();
  Updating = false;
}

void TfrmSettingBrowser::Undock() {
  close();
  UndockForm(this);
}

void TfrmSettingBrowser::RefreshList() {
  Updating = true;
  lvSettings->setUpdatesEnabled(false);
  // Also when listing fails: the list repaints, takes the focus and reacts again.
  struct Finish {
    TfrmSettingBrowser* self;
    ~Finish() {
      self->lvSettings->setUpdatesEnabled(true);
      self->lvSettings->setFocus();
      self->Updating = false;
    }
  } finish{this};

  lvSettings->clear();
  const QString settingsFile = ressource_.GetSettingsFileName();
  const QString current = QFileNameOf(ressource_.SettingName);
  QTreeWidgetItem* match = nullptr;
  bool exact = false;
  for (const std::string& name : ListSettingsFiles(FolderOf(FileNameBytes(settingsFile)))) {
    auto* item = new QTreeWidgetItem(lvSettings, {FileNameFromBytes(name)});
    // Of names equal but for case the one written exactly as the current file wins.
    if (exact || item->text(0).compare(current, Qt::CaseInsensitive) != 0) continue;
    exact = item->text(0) == current;
    if (match == nullptr || exact) match = item;
  }
  if (match != nullptr) lvSettings->setCurrentItem(match);
}

void TfrmSettingBrowser::SelectionChanged(const QItemSelection& selected) {
  for (const QModelIndex& index : selected.indexes()) {
    if (index.column() != 0) continue;
    QTreeWidgetItem* item = lvSettings->topLevelItem(index.row());
    lvSettingsSelectItem(item, item != nullptr && item->isSelected());
  }
}

void TfrmSettingBrowser::lvSettingsSelectItem(QTreeWidgetItem* item, bool selected) {
  if (Updating || !selected || item == nullptr) return;
  // Taken now: an error report during the save runs an event loop that may refill the list.
  const QString name = item->text(0);
  // A current file that cannot hold settings (unreadable, a picture) is never written: the
  // user was told when it was taken, and the switch needs no save.
  if (ressource_.CheckSettingsReadable() && !RunGuarded([this] {
        if (OnSaveSettings) OnSaveSettings();
      })) {
    // The switch did not happen: let the list mark the file that is still current again,
    // once the selection change that brought us here is over.
    if (!refreshQueued_) {
      refreshQueued_ = true;
      QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        RefreshList();
      });
    }
    return;
  }
  // The entries are the files of the current file's folder; keep that folder.
  SwitchTo(QFolderOf(ressource_.SettingName) + name);
  RunGuarded([this] {
    if (OnLoadSettings) OnLoadSettings();
  });
  ressource_.CheckSettingsReadable();  // a file whose settings are not used is said once
}

void TfrmSettingBrowser::SwitchTo(const QString& settingName) {
  // A name that is a link to a file elsewhere would have every later write go there.
  const std::string folder = FileNameBytes(ressource_.GetSettingsFolder());
  const QString before = ressource_.SettingName;
  if (InsideSettingsFolder(folder, FileNameBytes(settingName))) {
    ressource_.SettingName = settingName;
  } else {
    ReportError(FileNameFromBytes(OutsideSettingsFolderNote(folder, FileNameBytes(settingName))));
    ressource_.SettingName = kMasterSettingsName;
  }
  // A restart comes back to this file, also when the program does not end normally.
  RunGuarded([this] { ressource_.RecordSettingName(); });
  if (ressource_.SettingName != before && OnSettingChanged) OnSettingChanged();
}

void TfrmSettingBrowser::pbSaveSettingClick() {
  if (!SaveDialog1) return;
  const QString folder = QFolderOf(ressource_.GetSettingsFileName());
  const QString chosen =
      FileNameFromBytes(WithIniExtension(FileNameBytes(SaveDialog1(this, folder))));
  const QString fileName = QFileNameOf(chosen);
  if (fileName.isEmpty()) return;  // cancelled, or a folder without a file name
  // The copy carries over what the save below does not write (conversion options, language).
  ressource_.SaveSettingsAs(chosen);
  SwitchTo(QFolderOf(ressource_.SettingName) + fileName);
  RunGuarded([this] {
    if (OnSaveSettings) OnSaveSettings();
  });
  RefreshList();
}

void TfrmSettingBrowser::LngTranslate() {
  // Without a line the column keeps its caption.
  if (ListBox1->count() > 0) lvSettings->headerItem()->setText(0, ListBox1->item(0)->text());
}

}  // namespace sw
