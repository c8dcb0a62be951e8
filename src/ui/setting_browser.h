#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QItemSelection;
class QListWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sw {

class TMultilanguage;
class TfrmRessource;

// Lists the settings files beside the current one, switches to the file the user selects
// (saving into the old file first, loading the new one afterwards) and saves the present
// settings under a new name. Shown embedded in the main window's "Settings" tab; it reads and
// writes no settings itself, its owner does that through OnSaveSettings and OnLoadSettings.
class TfrmSettingBrowser : public QWidget {
  Q_OBJECT

 public:
  // Asks for the name of a new settings file, starting in folder; empty when cancelled.
  using TSaveDialog = std::function<QString(QWidget* parent, const QString& folder)>;

  // The list shows the settings files beside the one ressource names; a choice switches
  // ressource's SettingName.
  explicit TfrmSettingBrowser(TfrmRessource& ressource, QWidget* owner = nullptr);

  // Embeds the window, without border, into tabSheet, filling it.
  void DockInto(QWidget* tabSheet);
  // Closes the window and takes it out of its tab sheet.
  void Undock();
  // Refills the list with the settings files and selects the current one.
  void RefreshList();

  void lvSettingsSelectItem(QTreeWidgetItem* item, bool selected);
  void pbSaveSettingClick();
  void LngTranslate();

  bool Updating = false;
  std::function<void()> OnSaveSettings;  // before a switch, and after adding a setting
  std::function<void()> OnLoadSettings;  // after a switch
  std::function<void()> OnSettingChanged;  // the settings file in force is another one now
  // SaveDialog1: the file dialog by default; tests put their answer here.
  TSaveDialog SaveDialog1;

  QFrame* Panel1;
  QFrame* Bevel1;
  QToolButton* pbSaveSetting;
  QTreeWidget* lvSettings;
  QListWidget* ListBox1;
  TMultilanguage* Multilanguage1;

 private:
  TfrmRessource& ressource_;
  void SelectionChanged(const QItemSelection& selected);
  // Makes settingName (relative to the settings folder) the file in force, unless it lies
  // outside that folder once links are resolved: that is said, and Shrinkwell.ini is used.
  // The master settings file records the choice at once.
  void SwitchTo(const QString& settingName);

  bool refreshQueued_ = false;
};

// The file dialog of "add current setting...": filter "Settings (*.ini)", default extension
// "INI", no question before replacing a file, the process's current folder left alone.
QString ShowSettingsSaveDialog(QWidget* parent, const QString& folder);

}  // namespace sw
