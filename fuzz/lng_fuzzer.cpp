// Language files are read from a folder the user may fill with anything: the parser, the path
// resolution, the property adapter, import, spreading and export must turn any bytes into
// texts or errors, never a crash. Built as a libFuzzer target, and by the normal build into a
// replay test (tests/app/lng_fuzz_replay.cpp) that calls the same entry point.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/component_tree.h"
#include "app/error_report.h"
#include "run/language_catalog.h"
#include "run/language_file.h"
#include "app/multilanguage.h"
#include "app/multilanguage_utils.h"
#include "base/error.h"
#include "ui/numeric_edit.h"

namespace {

void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "lng_fuzzer";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  // Field texts set by a file may be no number; their reports would only flood the output.
  sw::SetErrorReporter([](const QString&) {});
}

template <typename T>
T* Add(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(name);
  return w;
}

// A small main window with one owned option window; windows stay tiny even if a file shows
// them or asks for huge sizes.
std::unique_ptr<QWidget> BuildWindows() {
  auto form = std::make_unique<QWidget>(nullptr, Qt::Window);
  form->setObjectName("Form1");
  form->setMaximumSize(64, 64);
  sw::SetApplicationOwned(form.get());
  new sw::TMultilanguage(form.get(), "lng");
  new sw::TMultilanguageSync(form.get());
  Add<QLabel>(form.get(), "labX");
  Add<QCheckBox>(form.get(), "cbExif");
  Add<QListWidget>(form.get(), "ListBox1")->addItems({"Filename", "Size", "KB"});
  Add<QTreeWidget>(form.get(), "lvFiles")->setHeaderLabels({"Filename", "Size", "KB"});
  Add<QComboBox>(form.get(), "cmbSize");
  Add<sw::TFnpNumericEdit>(form.get(), "dfWidth");
  new QAction(form.get());
  form->findChild<QAction*>()->setObjectName("acAbout");
  auto* tabs = Add<QTabWidget>(form.get(), "pcMain");
  auto* page = new QWidget;
  page->setObjectName("tsFiles");
  tabs->addTab(page, "Files");
  auto* sub = new QWidget(form.get(), Qt::Window);
  sub->setObjectName("frmFrameOpt");
  sub->setMaximumSize(64, 64);
  new sw::TMultilanguage(sub, "Multilanguage1");
  Add<QLabel>(sub, "labTopBig");
  return form;
}

void Exercise(QWidget* form, const QStringList& lines) {
  QStringList sections;
  sw::ListSections(lines, sections);
  for (const QString& line : lines) {
    const sw::TAssignment entry = sw::ParseAssignment(line);
    (void)sw::ParseOrdinal(entry.value);
    try {
      (void)sw::ResolvePath(form, entry.name);
    } catch (const sw::Error&) {
    }
  }
  auto* sync = form->findChild<sw::TMultilanguageSync*>();
  auto* lng = form->findChild<sw::TMultilanguage*>("lng");
  sync->ImportLanguage("fuzz", lines);
  try {
    sync->SetLanguage("fuzz");
  } catch (const sw::Error&) {
  }
  try {
    sw::ApplyLines(form, lines);
  } catch (const sw::Error&) {
  }
  if (!lng->CurrentLines().isEmpty())
    (void)lng->GetText(sw::ParseAssignment(lng->CurrentLines()[0]).name);
  QStringList exported;
  sync->ExportLanguage("fuzz", exported);
  (void)sync->MissingTexts("fuzz");
  // What the file says about itself: its plural rule applied to its texts, its tr texts.
  const sw::LanguageInfo info = sw::ReadLanguageInfo("fuzz", lines);
  for (const QString& line : lines) {
    for (const int n : {0, 1, 2, 5, 22, 112}) (void)sw::PluralText(line, n, info.plural);
  }
  (void)sw::TrTexts(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureApplication();
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList lines = sw::DecodeLanguageBytes(bytes);
  std::unique_ptr<QWidget> form = BuildWindows();
  Exercise(form.get(), lines);
  return 0;
}
