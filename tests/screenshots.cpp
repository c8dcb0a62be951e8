// Writes screenshots of the windows into the folder given as argument 1 (docs/screenshots).
// Runs on any Qt platform; the pictures are the windows' own rendering (QWidget::grab).
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/component_tree.h"
#include "app/multilanguage.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "ui/about.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/main_window.h"
#include "ui/msg_box.h"
#include "ui/numeric_edit.h"
#include "ui/picture_file_dialog.h"
#include "ui/run_summary.h"
#include "ui/text_options.h"

namespace {

void Save(QWidget& window, const QString& folder, const QString& name) {
  const bool wasVisible = window.isVisible();
  window.show();
  // Layouts settle over a few rounds of events (a caption that grew widens its panel, which
  // the splitter then makes room for).
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString path = QDir(folder).filePath(name);
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  if (!wasVisible) window.hide();
}

// A blurred frame and two lines of text with a shadow over the preview.
void SetUpDecorations(sw::TForm1& form) {
  sw::TfrmFrameOpt& frame = *form.FrameOpt();
  frame.cbBlur->setChecked(true);
  frame.gaugeTransBig->setValue(160);
  sw::TfrmTextOpt& text = *form.TextOpt();
  text.memText->setPlainText("Bridge at dusk\nShrinkwell");
  text.cmbSize->setCurrentText("20");
  text.pbStyleBold->setChecked(true);
  text.dfTextOffX->SetValue(40);
  text.dfTextOffY->SetValue(40);
  form.cbFrame->setChecked(true);  // each re-renders the preview
  form.cbText->setChecked(true);
  frame.Timer1->stop();
  text.Timer1->stop();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
  QDir().mkpath(folder);

  // The main window runs in a scratch program folder with the shipped language files.
  const auto scratch = std::filesystem::temp_directory_path() / "shrinkwell-screenshots";
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  std::filesystem::copy(QCoreApplication::applicationDirPath().toStdString() + "/Language",
                        scratch / "Language", std::filesystem::copy_options::recursive);
  sw::SetProgramFolder(scratch.string());
  {
    sw::TfrmAbout splash;
    sw::TForm1 form({"shrinkwell"});
    form.resize(1000, 640);
    form.show();
    QCoreApplication::processEvents();
    // The first start: an empty list that says how to add pictures (on a German desktop).
    form.SelectLanguage("german");
    Save(form, folder, "first_start_de.png");
    form.SelectLanguage("english");
    Save(form, folder, "first_start_en.png");
    form.SelectLanguage("german");
    // A holiday folder with sub-folders, added whole as a user would.
    const auto pictures = scratch / "Pictures" / "Holiday 2024";
    const std::string source = SHRINKWELL_SOURCE_DIR;
    const std::pair<const char*, std::string> copies[] = {
        {"Bridge at dusk.jpg", source + "/bench/data/photos/Bridge_by_Sander_Klootwijk.jpg"},
        {"Seedlings.jpg", source + "/bench/data/photos/seeding_by_Clements_Engelhardt.jpg"},
        {"Day 1/Camera 40D.jpg", source + "/tests/data/jpeg/Canon_40D.jpg"},
        {"Day 1/Camera D70.jpg", source + "/tests/data/jpeg/Nikon_D70.jpg"},
        {"Day 2/Portrait.jpg", source + "/tests/data/jpeg/hopper_gray.jpg"},
        {"Day 2/Portrait turned.jpg", source + "/tests/data/jpeg/hopper_orientation_6.jpg"},
        {"Day 2/Layers.psd", source + "/tests/data/psd/rgba.psd"},
    };
    for (const auto& [name, from] : copies) {
      std::filesystem::create_directories((pictures / name).parent_path());
      std::filesystem::copy_file(from, pictures / name);
    }
    form.AddFiles({QString::fromStdString(pictures.string())});
    form.cbResize->click();
    form.dfWidth->SetValue(800);
    form.dfHeight->SetValue(600);
    form.cbReduce->click();
    form.dfSizeKB->SetValue(150);
    form.tbSharpen->setValue(40);
    form.lvFiles->topLevelItem(0)->setSelected(true);
    form.PreviewSelected();
    form.WaitForPreview();
    Save(form, folder, "main_window_de.png");
    SetUpDecorations(form);
    form.WaitForPreview();  // the file with its frame and text
    for (const char* language : {"de", "en"}) {
      if (QString(language) == "en") form.SelectLanguage("english");
      Save(form, folder, QString("preview_decorations_%1.png").arg(language));
      Save(*form.FrameOpt(), folder, QString("frame_options_%1.png").arg(language));
      Save(*form.TextOpt(), folder, QString("text_options_%1.png").arg(language));
    }
    form.cbFrame->setChecked(false);
    form.cbText->setChecked(false);
    form.WaitForPreview();
    Save(form, folder, "main_window_en.png");
    // The main window at its default size in every language it ships with.
    {
      const std::pair<const char*, const char*> languages[] = {
          {"english", "en"}, {"german", "de"}, {"french", "fr"}, {"spanish", "es"},
          {"italian", "it"}, {"dutch", "nl"}, {"polish", "pl"}, {"portuguese_brazil", "pt_BR"}};
      const QSize size = form.size();
      const QList<int> sizes = form.findChild<QSplitter*>()->sizes();
      form.resize(845, 634);
      form.findChild<QSplitter*>()->setSizes({330, 515});
      for (const auto& [language, code] : languages) {
        form.SelectLanguage(language);
        form.PreviewSelected();
        form.WaitForPreview();  // the size and quality in the language's numbers
        Save(form, folder, QString("language_%1.png").arg(code));
      }
      form.SelectLanguage("english");
      form.resize(size);
      form.findChild<QSplitter*>()->setSizes(sizes);
    }
    // A small screen (1366 x 768 at 200 % scaling): the options panel scrolls, the list and
    // the preview keep their room.
    form.resize(683, 384);
    QCoreApplication::processEvents();
    Save(form, folder, "small_screen_en.png");
    form.resize(1000, 640);
    // The output format and the metadata choice: the preview in WebP without location and
    // serial numbers, in both languages; then back to JPEG with all metadata.
    form.cmbFormat->setCurrentText("WebP");
    form.cmbMetadata->setCurrentIndex(1);
    emit form.cmbMetadata->activated(1);  // as a choice in the list; previews anew
    form.WaitForPreview();
    Save(form, folder, "format_metadata_en.png");
    form.SelectLanguage("german");
    Save(form, folder, "format_metadata_de.png");
    form.SelectLanguage("english");
    form.cmbFormat->setCurrentText("JPEG");
    form.cmbMetadata->setCurrentIndex(0);
    emit form.cmbMetadata->activated(0);
    {
      sw::TfrmConvertOpt options(&form, form.MsgBox(), form.Ressource());
      form.ReloadLanguage();
      Save(options, folder, "convert_options_en.png");
      form.SelectLanguage("german");
      Save(options, folder, "convert_options_de.png");
      form.SelectLanguage("english");
    }

    // A size limit the full-size photo cannot meet at quality 60: made smaller, in both
    // languages; then the same limit without that option, over the limit.
    form.cbResize->click();
    form.cbDownscale->click();
    form.dfSizeKB->SetValue(90);
    form.PreviewSelected();
    form.WaitForPreview();
    Save(form, folder, "reduce_dimensions_en.png");
    form.SelectLanguage("german");
    Save(form, folder, "reduce_dimensions_de.png");
    form.SelectLanguage("english");
    form.cbDownscale->click();
    form.dfSizeKB->SetValue(20);
    form.PreviewSelected();
    form.WaitForPreview();
    Save(form, folder, "over_limit_en.png");
    {
      sw::TPictureFileDialog dialog(&form, "Pictures (*.jpg *.psd)");
      dialog.resize(900, 480);
      dialog.setDirectory(QString::fromStdString(pictures.string()));
      dialog.show();
      // The file list fills from a background thread; a file is selected once it is listed.
      const auto settle = [] {
        for (int i = 0; i < 40; ++i) {
          QCoreApplication::processEvents();
          QThread::msleep(25);
        }
      };
      settle();
      dialog.selectFile(QString::fromStdString((pictures / "Bridge at dusk.jpg").string()));
      settle();
      Save(dialog, folder, "add_files_preview.png");
    }

    // A run over the holiday folder with a damaged file among the photos: the window while
    // it goes (grabbed when the third file is done), after it, and its final message.
    {
      const auto broken = pictures / "Day 2" / "Scan from the old album.jpg";
      std::ofstream(broken, std::ios::binary)
          << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) << std::string(4000, 'Z');
      form.AddFiles({QString::fromStdString(broken.string())});
      form.cbResize->click();
      // A limit the large photos miss even at the lowest quality: they are written over it.
      form.dfSizeKB->SetValue(4);
      form.PreviewSelected();
      form.WaitForPreview();
      // The window makes room for the result column itself when the run starts; the
      // splitter goes back afterwards for the next run and the pictures after it.
      auto* splitter = form.findChild<QSplitter*>();
      const QList<int> sizes = splitter->sizes();
      // A run into a sub-folder of each source's folder, in English grabbed while it goes
      // (when the third file is done), after it, and its final message; then in German.
      for (const char* language : {"en", "de"}) {
        auto options = std::make_unique<sw::TfrmConvertOpt>(&form, form.MsgBox(), form.Ressource());
        options->dfPrefix->setText(QString("web-%1/").arg(language));
        options->StartRun();
        const bool english = QString(language) == "en";
        if (english) {
          QObject::connect(form.lvFiles, &QTreeWidget::itemChanged, &form,
                           [&form, &folder](QTreeWidgetItem* item, int column) {
                             if (column != sw::kResultColumn ||
                                 form.lvFiles->indexOfTopLevelItem(item) != 2) {
                               return;
                             }
                             QTimer::singleShot(0, &form, [&form, &folder] {
                               Save(form, folder, "batch_running_en.png");
                             });
                           });
        } else {
          form.SelectLanguage("german");
        }
        form.ShowRunSummary = [&](sw::TfrmRunSummary& box) {
          Save(form, folder, QString("batch_finished_%1.png").arg(language));
          Save(box, folder, QString("batch_finished_message_%1.png").arg(language));
          box.pbDetails->click();
          Save(box, folder, QString("batch_finished_details_%1.png").arg(language));
        };
        form.ConvertAll(std::move(options));
        while (form.BatchRunning()) {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        form.ShowRunSummary = nullptr;
        QObject::disconnect(form.lvFiles, &QTreeWidget::itemChanged, &form, nullptr);
        form.SelectLanguage("english");  // first: the German texts need a wider panel
        splitter->setSizes(sizes);
      }
    }

    // Three settings files beside the program, the one for web pictures in force.
    for (const char* name : {"Shrinkwell.ini", "web-800.ini", "mail-small.ini"}) {
      std::ofstream(scratch / name) << "[Main]\nResize=1\n";
    }
    form.Ressource()->SettingName = "web-800.ini";
    form.pcList->setCurrentWidget(form.tsSettings);
    Save(form, folder, "settings_tab.png");
  }
  std::filesystem::remove_all(scratch);

  sw::TfrmAbout about;
  Save(about, folder, "about.png");

  sw::TfrmMsgBox question;
  question.setWindowTitle("File exists");
  question.memMsg->setPlainText(
      "There already exists a file with the name:\n/home/ann/web/comp_IMG_0042.jpg\n\n"
      "Do you want to overwrite this file?");
  Save(question, folder, "question.png");
  return 0;
}
