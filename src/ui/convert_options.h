#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "batch/destination.h"
#include "batch/destination_policy.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace sw {

class TFnpNumericEdit;
class TMultilanguage;
class TfrmMsgBox;
class TfrmRessource;

// The conversion options: where converted pictures go, how they are named, and whether they
// keep the source's file date. Created for one batch run and released afterwards; loads the
// "Destination" section when created and saves it when destroyed.
class TfrmConvertOpt : public QDialog {
  Q_OBJECT

 public:
  // The answer to the existing-file question that stands for the rest of a run.
  enum class TOverwriteAnswer { None, Yes, No };
  // The folder chooser of the "..." button, replaceable in tests.
  using FolderChooser =
      std::function<bool(const QString& title, const QString& root, QString& folder)>;

  // question: the window that asks before an existing destination is replaced; ressource: the
  // settings file and the message texts (none: the designed defaults, nothing stored).
  TfrmConvertOpt(QWidget* parent, TfrmMsgBox* question, const TfrmRessource* ressource);
  ~TfrmConvertOpt() override;

  // The destination policy as the controls set it, asking the existing-file question through
  // the question window (unless NoOneToAsk). A run names its files through it.
  TDestinationPolicy& Policy();
  // The destination path for a source path, or "" when the file is to be skipped: the
  // policy's name and, for a file that exists, its answer (with "add a number", the first
  // numbered name that does not exist). Advances Counter in counter mode
  // (also for a file then skipped), may ask the existing-file question, and shows Counter in
  // "Start counting at:".
  // subFolder: the source's folder below the folder it was added with (see DestinationPath);
  // format gives the extension.
  QString BuildDestinationName(const QString& source, const QString& subFolder = QString(),
                               OutputFormat format = OutputFormat::Jpeg);
  // After a run named its files through Policy(): Counter, the answer for all and "Start
  // counting at:" show where the run ended.
  void RunEnded();
  // Gives dest the source's modification time (even second) when "Keep file date" is on.
  void ApplyFileDate(const QString& source, const QString& dest);
  // The start steps of "Start Conversion" without closing: the run starts afresh.
  void StartRun();

  void LoadDestinationSettings();
  void SaveDestinationSettings();
  DestinationOptions Options() const;
  void SetOptions(const DestinationOptions& options);

  bool Loading = false;
  int Counter = 0;
  TOverwriteAnswer OverwriteAnswer = TOverwriteAnswer::None;
  // Set for unattended runs that nobody watches: an existing destination is then skipped
  // without a question, and reported on standard error.
  bool NoOneToAsk = false;
  FolderChooser ChooseFolder;

  QLabel* labDest;
  QRadioButton* rbDirSource;
  QRadioButton* rbDirFixed;
  QLineEdit* dfDestDir;
  QToolButton* pbDestDir;
  QLabel* labFilename;
  QRadioButton* rbNamePrefix;
  QLineEdit* dfPrefix;
  QLabel* labFilenamePlaceholder;
  QLineEdit* dfSuffix;
  QRadioButton* rbNameCounter;
  QLabel* labNameNumber;
  QLineEdit* dfNewName;
  QLabel* labStartCounter;
  TFnpNumericEdit* dfCountStart;
  QLabel* Label1;
  QCheckBox* cbUseOrigFiledate;
  QCheckBox* cbKeepFolders;
  QLabel* labIfExists;
  QComboBox* cmbIfExists;  // ask, replace, skip, number (ExistsPolicy)
  QPushButton* pbStart;
  QPushButton* pbCancel;
  TMultilanguage* Multilanguage1;

  // Handlers.
  void dfDestDirChange();
  void pbDestDirClick();
  void pbStartClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The counter the settings file held when this window last read or stored it: a Counter
  // that differs was typed in since, and goes before the file's.
  int storedCounter_ = 0;
  std::unique_ptr<TDestinationPolicy> policy_;
  QWidget* CreateDestinationPanel();
  QWidget* CreateFilenamePanel();
  QWidget* CreateOptionsPanel();

  TfrmMsgBox* question_;
  const TfrmRessource* ressource_;
  QButtonGroup* dirGroup_;
  QButtonGroup* nameGroup_;
};

}  // namespace sw
