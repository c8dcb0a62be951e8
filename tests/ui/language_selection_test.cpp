#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <random>

#include "../qstring_printer.h"
#include "../desktop_locale.h"
#include "app/multilanguage.h"
#include "base/ini_file.h"
#include "app/options.h"
#include "app/ressource.h"
#include "main_window_fixture.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/numeric_edit.h"
#include "ui/picture_file_dialog.h"
#include "ui/run_progress.h"
#include "ui/run_summary.h"
#include "ui/text_options.h"

namespace sw {
namespace {

using LanguageSelection = test::MainWindowTest;

// The shipped languages, by file.
const char* const kLanguages[] = {"english", "german", "french", "spanish",
                                  "italian", "dutch",  "polish", "portuguese_brazil"};

// Every visible text of the main window and the windows it owns, by object name, tooltips
// included.
QStringList Texts(const QWidget& window) {
  QStringList texts;
  for (const QObject* o : window.findChildren<QObject*>()) {
    QString text;
    QString tip;
    if (const auto* label = qobject_cast<const QLabel*>(o)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(o)) text = button->text();
    if (const auto* action = qobject_cast<const QAction*>(o)) {
      text = action->text();
      tip = action->toolTip();
    } else if (const auto* widget = qobject_cast<const QWidget*>(o)) {
      tip = widget->toolTip();
    }
    if (o->objectName().startsWith("miLng_")) continue;  // the language menu's items
    if (!text.isEmpty()) texts << o->objectName() + "=" + text;
    if (!tip.isEmpty()) texts << o->objectName() + ".tip=" + tip;
    // What assistive technology reads, where the language gives it (a swatch's colour is no
    // text of the language).
    if (const auto* widget = qobject_cast<const QWidget*>(o)) {
      if (!widget->accessibleName().isEmpty()) {
        texts << o->objectName() + ".AccessibleName=" + widget->accessibleName();
      }
      if (!widget->accessibleDescription().isEmpty() &&
          !widget->accessibleDescription().startsWith('#')) {
        texts << o->objectName() + ".AccessibleDescription=" + widget->accessibleDescription();
      }
    }
  }
  const auto* list = window.findChild<QTreeWidget*>("lvFiles");
  for (int c = 0; c < list->columnCount(); ++c) texts << list->headerItem()->text(c);
  const auto* runTexts = window.findChild<QListWidget*>("lbRunTexts");
  for (int i = 0; i < runTexts->count(); ++i) texts << runTexts->item(i)->text();
  const auto* tabs = window.findChild<QTabWidget*>("pcList");
  for (int t = 0; t < tabs->count(); ++t) texts << tabs->tabText(t);
  const auto* form = qobject_cast<const TForm1*>(&window);
  for (int i = 1; i <= 8; ++i) texts << *form->Ressource()->Texts.ByKey(QString("Str%1").arg(i));
  return texts;
}

QStringList MenuTexts(TForm1& f, QString* checked = nullptr) {
  f.FillLanguageMenu();
  QStringList menu;
  for (const QAction* item : f.pmLng->actions()) {
    menu << item->text();
    if (checked != nullptr && item->isChecked()) *checked = item->text();
  }
  return menu;
}

// The test suites run as on a German desktop (tests/qt_test_main.cpp).
TEST_F(LanguageSelection, StartsInGermanAndSwitchesEveryCaption) {
  TForm1& f = Start();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(f.lngSync->Language(), "german");
  EXPECT_EQ(f.cbResize->text(), "&Größe ändern");
  EXPECT_EQ(f.cbResize->toolTip(),
            "Jedes Bild so skalieren, dass es in die angegebene Breite und Höhe passt.");
  EXPECT_EQ(f.lvFiles->headerItem()->text(0), "Dateiname");
  EXPECT_EQ(f.Ressource()->Texts.finished,
            "Fertig\r\n%1% Datei konvertiert|Fertig\r\n%1% Dateien konvertiert");
  const QStringList german = Texts(f);

  // Each language by its own name, the one in force marked.
  QString checked;
  EXPECT_EQ(MenuTexts(f, &checked),
            QStringList({"Deutsch", "English", "Español", "Français", "Italiano", "Nederlands",
                         "Polski", "Português (Brasil)"}));
  EXPECT_EQ(checked, "Deutsch");
  f.pmLng->findChild<QAction*>("miLng_english")->trigger();
  QCoreApplication::processEvents();  // Qt's dialogs take their language from an event
  EXPECT_EQ(f.lngSync->Language(), "english");
  EXPECT_EQ(f.cbResize->text(), "&Resize");
  EXPECT_EQ(f.lvFiles->headerItem()->text(2), "KB");
  EXPECT_EQ(f.Ressource()->Texts.unknownExtension, "Unknown file extension:");
  MenuTexts(f, &checked);
  EXPECT_EQ(checked, "English");
  const QStringList english = Texts(f);
  ASSERT_EQ(german.size(), english.size());
  // Every text that differs between the languages changed.
  for (int i = 0; i < german.size() && i < english.size(); ++i) {
    if (german[i].contains("Sprache 'english'")) continue;  // the hidden export button
    if (german[i] != english[i]) continue;
    // Mnemonics aside.
    const QString text =
        QString(german[i].contains('=') ? german[i].section('=', 1) : german[i]).remove('&');
    // Qt's colour dialog has a few texts that read the same in German, and Qt names the tab
    // bar's scroll buttons itself.
    const bool qtSame = text.trimmed().isEmpty() || text == "OK" || text == "HTML:" ||
                        text == "Scroll Left" || text == "Scroll Right";
    EXPECT_TRUE(qtSame || text == " x " || text == "KB" || text == "..." || text == "0" ||
                text == "Version:" || text == "-" || text == "+" || text == "100 %" ||
                text.startsWith("\u2212") || text == "Position" || text == "Text" ||
                text == "Name" || text == "frmMsgBox" || text == "memMsg" || text == "in Pixel" ||
                text == "Zoom" || text == "Suffix" || text == "Details")  // the same in German
        << "unchanged: " << german[i].toStdString();
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(LanguageSelection, EnglishExportReimportedChangesNothing) {
  TForm1& f = Start();
  f.lngSync->SetLanguage("english");  // the built-in english texts only
  // The numbers are not texts: they take the English conventions with the file; nor are the
  // key names in tooltips, which Qt's own translation names ("Strg+O" until Qt's English
  // comes with the file).
  const auto words = [&f] {
    QStringList texts = Texts(f);
    texts.removeIf([](const QString& t) { return t.startsWith("labSharpenVal"); });
    static const QRegularExpression keys(R"( \([^()]*\+[^()]*\)(\.?)$)");
    for (QString& t : texts) t.replace(keys, "\\1");
    return texts;
  };
  const QStringList before = words();
  f.SelectLanguage("english");  // the exported file imported on top
  EXPECT_EQ(words(), before);
  f.SelectLanguage("english");  // and a second import of it
  EXPECT_EQ(words(), before);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A file that lacks texts, or leaves them empty, or without their placeholders: each such text
// is English, the rest the file's; one warning names the file.
TEST_F(LanguageSelection, IncompleteFileFallsBackToEnglishTextByTextWithOneWarning) {
  folder.Write("Language/bare.lng",
               "[Form1.lng]\r\n"
               "cbResize.Caption = 'Resize it'\r\n"
               "cbFrame.Caption = ''\r\n"
               "cmbMetadata.Items = 'alles\\n\\nnur Urheber\\n'\r\n"
               "[Form1.frmRessource.lng]\r\n"
               "Str3 = 'Fertig, aber ohne Zahl'\r\n"
               "Str4 = 'Alle umwandeln'\r\n");
  TForm1& f = Start();  // German first: nothing of it may stay
  f.SelectLanguage("bare");
  EXPECT_EQ(f.cbResize->text(), "Resize it");
  EXPECT_EQ(f.cbFrame->text(), "Draw &Frame");
  EXPECT_EQ(f.cbReduce->text(), "Reduce &Quality to max.");
  EXPECT_EQ(f.tsFiles->parentWidget()->parentWidget()->objectName(), "pcList");
  EXPECT_EQ(f.pcList->tabText(0), "Fi&les");
  EXPECT_EQ(f.cmbMetadata->itemText(0), "alles");
  EXPECT_EQ(f.cmbMetadata->itemText(1), "without location and serial numbers");
  EXPECT_EQ(f.cmbMetadata->itemText(2), "nur Urheber");
  EXPECT_EQ(f.cmbMetadata->itemText(3), "none");
  EXPECT_EQ(f.FrameOpt()->cbBlur->text(), "&Blur Background");
  EXPECT_EQ(f.Ressource()->Texts.convertAll, "Alle umwandeln");
  EXPECT_EQ(f.Ressource()->Texts.finished, MessageTexts().finished);  // no "%1%"
  EXPECT_EQ(f.Ressource()->Texts.unknownExtension, "Unknown file extension:");
  ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
  EXPECT_TRUE(errors[0].contains(Path("Language/bare.lng"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("cbFrame.Caption")) << errors[0].toStdString();
  // Once for a file: switching back and forth and new windows say nothing more.
  f.SelectLanguage("german");
  f.SelectLanguage("bare");
  {
    TfrmConvertOpt options(&f, f.MsgBox(), f.Ressource());
    f.ReloadLanguage();
    EXPECT_EQ(options.pbStart->text(), "S&tart Conversion");
  }
  EXPECT_EQ(errors.size(), 1);
}

// Whatever bytes a language file holds: no crash, no empty label, one warning naming it.
TEST_F(LanguageSelection, DamagedFileNeverEmptiesALabel) {
  TForm1& f = Start();
  f.SelectLanguage("english");
  QStringList english = Texts(f);
  int emptyInEnglish = 0;
  for (const QString& t : english) emptyInEnglish += t.endsWith('=') ? 1 : 0;

  std::mt19937 random(7);
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(random() % 256);
  // A real file cut in the middle, followed by noise.
  const std::string german = folder.Read("Language/german.lng");
  folder.Write("Language/broken.lng", german.substr(0, german.size() / 3) + bytes);
  errors.clear();
  f.SelectLanguage("broken");
  EXPECT_EQ(f.lngSync->Language(), "broken");
  ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
  EXPECT_TRUE(errors[0].contains(Path("Language/broken.lng"))) << errors[0].toStdString();
  const QStringList broken = Texts(f);
  int empty = 0;
  for (const QString& t : broken) empty += t.endsWith('=') ? 1 : 0;
  EXPECT_EQ(empty, emptyInEnglish);
  for (const QString& t : broken) EXPECT_FALSE(t.isEmpty());
  // After the cut: English.
  EXPECT_EQ(f.FrameOpt()->pbClose->text(), "&Close");
}

// A value that does not convert is an error naming the file; no caption is left empty.
TEST_F(LanguageSelection, ValueThatDoesNotConvertNamesTheFile) {
  folder.Write("Language/odd.lng",
               "[Form1.lng]\r\ncbResize.Caption = 'Odd'\r\ncbExif.Visible = maybe\r\n");
  TForm1& f = Start();
  EXPECT_FALSE(RunGuarded([&f] { f.SelectLanguage("odd"); }));
  ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
  EXPECT_TRUE(errors[0].contains(Path("Language/odd.lng"))) << errors[0].toStdString();
  EXPECT_EQ(f.cbResize->text(), "Odd");
  EXPECT_FALSE(f.cbExif->text().isEmpty());
}

TEST_F(LanguageSelection, MissingLanguageFileStopsTheShowHandler) {
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=german\n");  // a stored language always wins
  std::filesystem::remove(folder.File("Language/german.lng"));
  folder.Write("a.jpg", "");
  form = std::make_unique<TForm1>(QStringList({"shrinkwell", Path("a.jpg")}));
  QSignalSpy autoStart(form.get(), &TForm1::AutoStartHandled);
  form->show();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("german.lng")) << errors[0].toStdString();
  EXPECT_TRUE(form->Files().isEmpty());        // the file arguments were not added
  EXPECT_FALSE(autoStart.wait(300));           // and WM_AUTOSTART is never posted
  EXPECT_TRUE(form->isVisible());
  const std::string settingsFile = form->Ressource()->GetSettingsFileName().toStdString();
  form.reset();
  // stored at exit all the same
  EXPECT_EQ(TIniFile(settingsFile).ReadString("Main", "Language", ""), "german");
}

// Without a stored language the desktop's picks the file, else English; the choice is stored.
TEST_F(LanguageSelection, FirstStartFollowsTheDesktopLanguage) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* language;
    const char* resize;
  };
  const Case cases[] = {
      {{{"LANG", "fr_FR.UTF-8"}}, "french", "Redimensionner"},
      {{{"LANG", "pt_BR.UTF-8"}}, "portuguese_brazil", "Redimensionar"},
      {{{"LANG", "es_MX.UTF-8"}}, "spanish", "Redimensionar"},
      {{{"LANG", "it_CH.UTF-8"}}, "italian", "Ridimensiona"},
      {{{"LANG", "nl_BE.UTF-8"}}, "dutch", "Formaat wijzigen"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "pl_PL.UTF-8"}}, "polish", "Zmień rozmiar"},
      {{{"LANG", "de_AT.UTF-8"}}, "german", "Größe ändern"},
      {{{"LANG", "ja_JP.UTF-8"}}, "english", "Resize"},
      {{{"LANG", "C.UTF-8"}}, "english", "Resize"},
      {{}, "english", "Resize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const test::DesktopLocale desktop(c.env);
    std::filesystem::remove(folder.File("Shrinkwell.ini"));
    TForm1& f = Start();
    EXPECT_EQ(f.lngSync->Language(), c.language);
    EXPECT_EQ(QString(f.cbResize->text()).remove(QLatin1Char('&')), QString::fromUtf8(c.resize));
    form.reset();
    EXPECT_EQ(TIniFile(folder.File("Shrinkwell.ini")).ReadString("Main", "Language", ""), c.language);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(LanguageSelection, StoredLanguageAlwaysWins) {
  const test::DesktopLocale desktop("fr_FR.UTF-8");
  for (const char* stored : {"german", "english", "polish"}) {
    folder.Write("Shrinkwell.ini", std::string("[Main]\nLanguage=") + stored + "\n");
    TForm1& f = Start();
    EXPECT_EQ(f.lngSync->Language(), stored);
    form.reset();
  }
}

// A French desktop's first start: the program's texts, Qt's dialogs and the tr() texts French.
TEST_F(LanguageSelection, FrenchFirstStartTranslatesQtsOwnTexts) {
  const test::DesktopLocale desktop("fr_FR.UTF-8");
  TForm1& f = Start();
  ASSERT_EQ(f.lngSync->Language(), "french");
  EXPECT_EQ(f.acAddFiles->text(), "Ajouter des &fichiers...");
  {
    TPictureFileDialog dialog(&f, "Images (*.jpg)");
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (const QAbstractButton* b : buttons->buttons()) texts << b->text();
    EXPECT_TRUE(texts.contains("&Ouvrir")) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains("Annuler")) << texts.join(", ").toStdString();
  }
  EXPECT_EQ(QCoreApplication::translate("sw", "All pictures"), "Toutes les images");
  EXPECT_EQ(QCoreApplication::translate("sw::TFnpNumericEdit", "Select All"), "Tout sélectionner");
  // Another language takes its own; English none.
  f.SelectLanguage("german");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "&Öffnen");
  EXPECT_EQ(QCoreApplication::translate("sw", "All pictures"), "Alle Bilder");
  f.SelectLanguage("english");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "&Open");
  EXPECT_EQ(QCoreApplication::translate("sw", "All pictures"), "All pictures");
  f.SelectLanguage("spanish");
  form.reset();  // the window's going leaves Qt in English
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "&Open");
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(LanguageSelection, FileWithoutOwnNameIsListedByItsFileName) {
  folder.Write("Language/mine.lng", "[Form1.lng]\r\ncbResize.Caption = 'Mine'\r\n");
  folder.Write("Language/copy.lng", "[Language]\r\nName = 'Deutsch'\r\n");
  TForm1& f = Start();
  const QStringList menu = MenuTexts(f);
  EXPECT_TRUE(menu.contains("mine")) << menu.join(", ").toStdString();
  EXPECT_TRUE(menu.contains("Deutsch (copy)")) << menu.join(", ").toStdString();
  EXPECT_TRUE(menu.contains("Deutsch (german)")) << menu.join(", ").toStdString();
  f.pmLng->findChild<QAction*>("miLng_mine")->trigger();
  EXPECT_EQ(f.cbResize->text(), "Mine");
  QString checked;
  MenuTexts(f, &checked);
  EXPECT_EQ(checked, "mine");
}

// Numbers in the window in the language's conventions, written anew at a switch.
TEST_F(LanguageSelection, NumbersFollowTheLanguage) {
  TForm1& f = Start();
  f.tbSharpen->setValue(50);
  EXPECT_EQ(f.labSharpenVal->text(), "0,50");
  f.ShowResultLabels(4383631, 85);
  EXPECT_EQ(f.labNewSize->text(), "4.280,89 KB");
  auto* item = new QTreeWidgetItem(f.lvFiles, {Path("a.jpg"), "800 x 600", "4.280,89"});
  f.SelectLanguage("english");
  EXPECT_EQ(f.labSharpenVal->text(), "0.50");
  EXPECT_EQ(f.labNewSize->text(), "4,280.89 KB");
  EXPECT_EQ(item->text(2), "4,280.89");
  f.SelectLanguage("french");
  EXPECT_EQ(f.labSharpenVal->text(), "0,50");
  const QString group = QLocale("fr_FR").groupSeparator();
  EXPECT_EQ(f.labNewSize->text(), "4" + group + "280,89 Ko");
  EXPECT_EQ(item->text(2), "4" + group + "280,89");
  EXPECT_EQ(f.FrameOpt()->dfTopBig->text(), "3,00");  // the option windows' fields too
  f.SelectLanguage("portuguese_brazil");
  EXPECT_EQ(f.labNewSize->text(), "4.280,89 KB");
  EXPECT_EQ(f.RunTexts().locale.name(), "pt_BR");
}

// Messages with a count take the plural form of the language.
TEST_F(LanguageSelection, CountsTakeTheLanguagesPluralForms) {
  TForm1& f = Start();
  const auto summary = [&f](int converted, int skipped) {
    QList<BatchFileResult> results;
    for (int i = 0; i < converted + skipped; ++i) {
      BatchFileResult r;
      r.source = QString("/p/%1.jpg").arg(i);
      r.status = i < converted ? BatchFileResult::Status::Converted : BatchFileResult::Status::Skipped;
      results << r;
    }
    return MakeRunSummary(results, f.RunTexts(), f.Ressource()->Texts, false, "/p").text;
  };
  EXPECT_EQ(summary(1, 0), "Fertig\r\n1 Datei konvertiert");
  EXPECT_EQ(summary(3, 1), "Fertig\r\n3 Dateien konvertiert\r\n1 Datei übersprungen");
  f.SelectLanguage("polish");
  EXPECT_EQ(summary(1, 2), "Gotowe\r\nPrzekonwertowano 1 plik\r\n2 pliki pominięte");
  EXPECT_EQ(summary(5, 22), "Gotowe\r\nPrzekonwertowano 5 plików\r\n22 pliki pominięte");
  EXPECT_EQ(summary(0, 12), "Gotowe\r\nPrzekonwertowano 0 plików\r\n12 plików pominiętych");
  f.SelectLanguage("french");
  EXPECT_EQ(summary(0, 0), "Terminé\r\n0 fichier converti");
  EXPECT_EQ(summary(2, 1), "Terminé\r\n2 fichiers convertis\r\n1 fichier ignoré");
  f.SelectLanguage("english");
  EXPECT_EQ(summary(1, 3), "Finished\r\n1 file converted\r\n3 files skipped");
}

// The controls that set something, in a window and the windows it owns.
QList<QWidget*> Options(QWidget* window) {
  QList<QWidget*> options;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    if (!w->isVisibleTo(w->window()) || w->window() != window) continue;
    const bool option = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                        qobject_cast<QSlider*>(w) || qobject_cast<QLineEdit*>(w) ||
                        qobject_cast<QPlainTextEdit*>(w) || w->inherits("sw::TColorSwatch");
    // Close and Cancel say what they do.
    const bool closes = w->objectName() == "pbClose" || w->objectName() == "pbCancel";
    if (option && !closes) options << w;
  }
  return options;
}

TEST_F(LanguageSelection, EveryOptionHasATooltipInEveryLanguage) {
  TForm1& f = Start();
  f.pcList->setCurrentWidget(f.tsSettings);
  QSet<QString> englishTips;
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    f.SelectLanguage(language);
    TfrmConvertOpt convert(&f, f.MsgBox(), f.Ressource());
    f.ReloadLanguage();
    int count = 0;
    for (QWidget* window : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.FrameOpt()),
                            static_cast<QWidget*>(f.TextOpt()), static_cast<QWidget*>(&convert)}) {
      for (QWidget* w : Options(window)) {
        ++count;
        const QString tip = w->toolTip();
        EXPECT_FALSE(tip.isEmpty()) << window->objectName().toStdString() << "."
                                    << w->objectName().toStdString();
        // One sentence: a capital and a full stop (a click's label may name the value).
        EXPECT_TRUE(tip.endsWith('.')) << tip.toStdString();
        if (QString(language) == "english") {
          englishTips.insert(tip);
        } else {
          EXPECT_FALSE(englishTips.contains(tip)) << "English: " << tip.toStdString();
        }
      }
    }
    for (QLabel* clickable : {f.labSharpenVal, f.labJpgQual}) {
      EXPECT_FALSE(clickable->toolTip().isEmpty());
    }
    EXPECT_GT(count, 70);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// The captions of a shown window that do not show whole: narrower than they need.
QStringList CutOff(QWidget* window) {
  QStringList cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != window || w->objectName() == "labPictureSize") continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->wordWrap()) continue;
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // A closed list shows its longest item whole.
      if (combo->isEditable()) continue;
      text = combo->currentText();
    } else {
      continue;
    }
    if (text.isEmpty() || text == "...") continue;  // "..." is a button's mark, not a caption
    if (w->width() < w->sizeHint().width() || w->height() < w->minimumSizeHint().height()) {
      cut << QString("%1 \"%2\" %3 < %4").arg(w->objectName(), text).arg(w->width()).arg(w->sizeHint().width());
    }
  }
  return cut;
}

// At the default size every caption of the main window and the option windows shows whole,
// whichever language the window started in.
TEST_F(LanguageSelection, NoCaptionIsCutOffInAnyLanguage) {
  const test::DesktopLocale desktop("en_US.UTF-8");  // the narrowest captions first
  TForm1& f = Start();
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    f.SelectLanguage(language);
    TfrmConvertOpt convert(&f, f.MsgBox(), f.Ressource());
    f.ReloadLanguage();
    f.resize(845, 634);  // the default size
    QCoreApplication::processEvents();
    EXPECT_EQ(f.size(), QSize(845, 634));
    for (QAction* action : f.ToolBar1->actions()) {
      if (QWidget* button = f.ToolBar1->widgetForAction(action)) {
        EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
      }
    }
    for (QWidget* window : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.FrameOpt()),
                            static_cast<QWidget*>(f.TextOpt()), static_cast<QWidget*>(&convert)}) {
      window->show();
      QCoreApplication::processEvents();
      const QStringList cut = CutOff(window);
      EXPECT_TRUE(cut.isEmpty()) << window->objectName().toStdString() << ": "
                                 << cut.join("; ").toStdString();
      if (window != &f) window->hide();
    }
    // Each item of the lists, not only the chosen one.
    convert.show();
    QCoreApplication::processEvents();
    for (QComboBox* combo : {f.cmbMetadata, convert.cmbIfExists}) {
      for (int i = 0; i < combo->count(); ++i) {
        const int needed = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
        EXPECT_LT(needed, combo->width() - 20) << combo->itemText(i).toStdString();
      }
    }
    convert.hide();
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

}  // namespace
}  // namespace sw
