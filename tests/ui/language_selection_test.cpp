#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/multilanguage.h"
#include "base/ini_file.h"
#include "app/options.h"
#include "app/ressource.h"
#include "main_window_fixture.h"
#include "ui/file_list_view.h"

namespace sw {
namespace {

using LanguageSelection = test::MainWindowTest;

// Every visible text of the main window and the windows it owns, by object name.
QStringList Texts(const QWidget& window) {
  QStringList texts;
  for (const QObject* o : window.findChildren<QObject*>()) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(o)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(o)) text = button->text();
    if (const auto* action = qobject_cast<const QAction*>(o)) text = action->text();
    if (!text.isEmpty()) texts << o->objectName() + "=" + text;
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

TEST_F(LanguageSelection, StartsInGermanAndSwitchesEveryCaption) {
  TForm1& f = Start();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(f.lngSync->Language(), "german");
  EXPECT_EQ(f.cbResize->text(), "&Größe ändern");
  EXPECT_EQ(f.lvFiles->headerItem()->text(0), "Dateiname");
  EXPECT_EQ(f.Ressource()->Texts.finished, "Fertig\r\n%1% Datei(en) konvertiert");
  const QStringList german = Texts(f);

  f.FillLanguageMenu();
  QStringList menu;
  for (const QAction* item : f.pmLng->actions()) menu << item->text();
  EXPECT_EQ(menu, QStringList({"english", "german"}));
  f.pmLng->actions()[0]->trigger();  // "english"
  EXPECT_EQ(f.lngSync->Language(), "english");
  EXPECT_EQ(f.cbResize->text(), "&Resize");
  EXPECT_EQ(f.lvFiles->headerItem()->text(2), "KB");
  EXPECT_EQ(f.Ressource()->Texts.unknownExtension, "Unknown file extension:");
  const QStringList english = Texts(f);
  // Every text that differs between the languages changed.
  for (int i = 0; i < german.size() && i < english.size(); ++i) {
    if (german[i].contains("Sprache 'english'")) continue;  // the hidden export button
    if (german[i] != english[i]) continue;
    const QString text = german[i].section('=', 1);
    EXPECT_TRUE(text == " x " || text == "KB" || text == "..." || text == "0" ||
                text == "Version:" || text == "-" || text == "+" || text == "100 %" ||
                text.startsWith("\u2212") || text == "Position" || text == "Text" ||
                text == "Name" || text == "frmMsgBox" || text == "memMsg" || text == "Zoom" ||
                text == "Suffix" || german[i] == "&Details")  // the same word in German
        << "unchanged: " << german[i].toStdString();
  }
}

TEST_F(LanguageSelection, EnglishExportReimportedChangesNothing) {
  TForm1& f = Start();
  f.lngSync->SetLanguage("english");  // the built-in english texts only
  const QStringList before = Texts(f);
  f.SelectLanguage("english");  // the exported file imported on top
  EXPECT_EQ(Texts(f), before);
  f.SelectLanguage("english");  // and a second import of it
  EXPECT_EQ(Texts(f), before);
}

TEST_F(LanguageSelection, FileWithoutResourceSectionEmptiesMessageTexts) {
  folder.Write("Language/bare.lng", "[Form1.lng]\r\ncbResize.Caption = 'Resize it'\r\n");
  TForm1& f = Start();
  f.SelectLanguage("bare");
  EXPECT_EQ(f.cbResize->text(), "Resize it");
  for (int i = 1; i <= 8; ++i) {
    const QString* s = f.Ressource()->Texts.ByKey(QString("Str%1").arg(i));
    EXPECT_TRUE(s->isEmpty()) << s->toStdString();
  }
}

TEST_F(LanguageSelection, MissingLanguageFileStopsTheShowHandler) {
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

}  // namespace
}  // namespace sw
