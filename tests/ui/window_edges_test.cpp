// The main window and its dialogs as a user meets them: the file list's names, tooltips and
// column widths, drops of a file manager's drag data, the sharpen field, the fixed conversion
// options window and the picture preview of "Add Files".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QSlider>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidgetItem>

#include "base/ini_file.h"
#include "batch_fixtures.h"
#include "main_window_fixture.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/msg_box.h"
#include "ui/numeric_edit.h"
#include "ui/picture_file_dialog.h"

namespace sw {
namespace {

using WindowEdges = test::MainWindowTest;

// Sends a drop of raw text/uri-list bytes, as a file manager hands them over, to the list.
bool DropUriList(TFileListView& list, const QByteArray& uriList) {
  QMimeData mime;
  mime.setData("text/uri-list", uriList);
  const QPointF at = list.viewport()->rect().center();
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(list.viewport(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(list.viewport(), &drop);
  return drop.isAccepted();
}

TEST_F(WindowEdges, UriListDropWithPercentEncodedNonAsciiNames) {
  TForm1& f = Start();
  folder.Write("Ferien 2024/Strand été № 1.jpg", "");
  folder.Write("Ferien 2024/b.png", "");
  // As a file manager writes it: UTF-8 bytes percent-encoded, CR LF, a comment line.
  const QByteArray encodedFolder = QUrl::toPercentEncoding(Path("Ferien 2024"), "/");
  const QByteArray list = "# dragged from a file manager\r\nfile://" + encodedFolder +
                          "/Strand%20%C3%A9t%C3%A9%20%E2%84%96%201.jpg\r\nfile://" +
                          encodedFolder + "/b.png\r\n";
  ASSERT_TRUE(DropUriList(*f.lvFiles, list));
  EXPECT_EQ(f.Files(), QStringList({Path("Ferien 2024/Strand été № 1.jpg"), Path("Ferien 2024/b.png")}));
}

TEST_F(WindowEdges, FoldersAddEveryPictureBelowThem) {
  TForm1& f = Start();
  for (const char* name : {"Urlaub/b.jpg", "Urlaub/a.png", "Urlaub/Tag 2/c.jpg", "Urlaub/Tag 2/x.txt",
                           "Urlaub/.thumbnails/t.jpg", "Urlaub/Tag 2/Abend/d.bmp", "other/e.jpg"}) {
    folder.Write(name, "");
  }
  // A folder dropped from a file manager, with a percent-encoded blank in a sub-folder's name.
  ASSERT_TRUE(DropUriList(*f.lvFiles, "file://" + QUrl::toPercentEncoding(Path("Urlaub"), "/") + "\r\n"));
  const QStringList expected = {Path("Urlaub/a.png"), Path("Urlaub/b.jpg"), Path("Urlaub/Tag 2/Abend/d.bmp"),
                                Path("Urlaub/Tag 2/c.jpg")};
  EXPECT_EQ(f.Files(), expected);
  EXPECT_EQ(f.lvFiles->topLevelItem(2)->data(0, kSubFolderRole).toString(), "Tag 2/Abend/");
  EXPECT_EQ(f.lvFiles->topLevelItem(0)->data(0, kSubFolderRole).toString(), "");

  // "Add Folder...": the chooser's folder is added; pictures listed already stay once.
  QTimer::singleShot(0, [this] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog != nullptr && dialog->isVisible()) {
        dialog->setDirectory(Path("other"));
        static_cast<QDialog*>(dialog)->accept();
      }
    }
  });
  f.acAddFolder->trigger();
  f.AddFiles({Path("Urlaub")});
  EXPECT_EQ(f.Files(), expected + QStringList{Path("other/e.jpg")});
}

// Overlapping folders give each picture its place below the outermost of them, whichever was
// added first; the picture stays listed once.
TEST_F(WindowEdges, OverlappingFoldersGiveThePlaceBelowTheOutermost) {
  folder.Write("F/a.jpg", "");
  folder.Write("F/b/x.jpg", "");
  for (const auto& order :
       {QStringList{Path("F/b"), Path("F")}, QStringList{Path("F"), Path("F/b")}}) {
    SCOPED_TRACE(order.front().toStdString());
    TForm1& f = Start();
    f.AddFiles(order);
    QMap<QString, QString> places;
    for (int i = 0; i < f.lvFiles->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = f.lvFiles->topLevelItem(i);
      places[item->text(0)] = item->data(0, kSubFolderRole).toString();
    }
    EXPECT_EQ(f.Files().size(), 2);
    EXPECT_EQ(places.value(Path("F/b/x.jpg")), "b/");
    EXPECT_EQ(places.value(Path("F/a.jpg")), "");
  }
}

// What a folder scan passes over for a fault is listed with its reason in the result column;
// the fixed destination folder inside the added folder is left out.
TEST_F(WindowEdges, FoldersNamePassedOverEntriesInTheResultColumn) {
  folder.Write("Shrinkwell.ini", "[Destination]\nDirSource=0\nDirFixed=1\nDestDir=" +
                                     folder.File("Urlaub/web") + "\n");
  TForm1& f = Start();
  for (const char* name : {"Urlaub/a.jpg", "Urlaub/web/comp_a.jpg"}) folder.Write(name, "");
  std::filesystem::create_symlink(Path("Urlaub/gone.jpg").toStdString(),
                                  Path("Urlaub/broken.jpg").toStdString());
  f.AddFiles({Path("Urlaub")});
  EXPECT_EQ(f.Files(), (QStringList{Path("Urlaub/a.jpg"), Path("Urlaub/broken.jpg")}));
  EXPECT_EQ(f.lvFiles->topLevelItem(0)->text(kResultColumn), "");
  EXPECT_EQ(f.lvFiles->topLevelItem(1)->text(kResultColumn),
            "is a link that leads nowhere (No such file or directory)");
}

TEST_F(WindowEdges, DropsOfOtherDataAddNothing) {
  TForm1& f = Start();
  EXPECT_FALSE(DropUriList(*f.lvFiles, "https://example.org/a.jpg\r\n"));
  EXPECT_FALSE(DropUriList(*f.lvFiles, ""));
  EXPECT_TRUE(f.Files().isEmpty());
}

// The text a row shows in the file-name column, cut as the view cuts it.
QString ShownText(TFileListView& list, int row) {
  QTreeWidgetItem* item = list.topLevelItem(row);
  auto* delegate = qobject_cast<QStyledItemDelegate*>(list.itemDelegateForColumn(0));
  if (delegate == nullptr) return item->text(0);
  const QString text = delegate->displayText(item->data(0, Qt::DisplayRole), QLocale());
  return list.fontMetrics().elidedText(text, Qt::ElideRight, list.columnWidth(0) - 8);
}

TEST_F(WindowEdges, FilesOfOneFolderShowDistinctNamesAndTheirPathAsTooltip) {
  TForm1& f = Start();
  const QString deep = Path("Pictures/2024/Holidays/Brittany/Day three");
  f.AddFiles({deep + "/IMG_0001.jpg", deep + "/IMG_0002.jpg", deep + "/IMG_0003.jpg"});
  const QString first = ShownText(*f.lvFiles, 0);
  EXPECT_TRUE(first.startsWith("IMG_0001.jpg")) << first.toStdString();
  EXPECT_NE(first, ShownText(*f.lvFiles, 1));
  EXPECT_NE(ShownText(*f.lvFiles, 1), ShownText(*f.lvFiles, 2));
  EXPECT_EQ(TFileNameDelegate::NameThenFolder("/a/b.jpg"), QString::fromUtf8("b.jpg \u2014 /a"));
  EXPECT_EQ(TFileNameDelegate::NameThenFolder("/b.jpg"), QString::fromUtf8("b.jpg \u2014 /"));
  EXPECT_EQ(TFileNameDelegate::NameThenFolder("b.jpg"), "b.jpg");
  EXPECT_EQ(f.Files().first(), deep + "/IMG_0001.jpg");  // the entry itself keeps its path

  const QModelIndex index = f.lvFiles->model()->index(1, 0);
  const QRect rect = f.lvFiles->visualRect(index);
  QHelpEvent help(QEvent::ToolTip, rect.center(), f.lvFiles->viewport()->mapToGlobal(rect.center()));
  QStyleOptionViewItem option;
  option.rect = rect;
  ASSERT_TRUE(f.lvFiles->itemDelegateForColumn(0)->helpEvent(&help, f.lvFiles, option, index));
  EXPECT_EQ(QToolTip::text(), deep + "/IMG_0002.jpg");
  QToolTip::hideText();
}

TEST_F(WindowEdges, ColumnWidthsAreRemembered) {
  {
    TForm1& f = Start();
    f.lvFiles->setColumnWidth(0, 233);
    f.lvFiles->setColumnWidth(2, 55);
    form.reset();  // the exit sequence saves them
  }
  EXPECT_EQ(TIniFile(folder.File("Shrinkwell.ini")).ReadString("MainFormPos", "FileColumns", ""),
            "233,90,55,230");
  TForm1& f = Start();
  EXPECT_EQ(f.lvFiles->columnWidth(0), 233);
  EXPECT_EQ(f.lvFiles->columnWidth(2), 55);

  // Three widths, as written before the result column, still apply to their columns.
  {
    TIniFile ini(folder.File("three.ini"));
    ini.WriteString("MainFormPos", "FileColumns", "120,80,60");
    TFileListView list;
    list.ReadColumnWidths(ini, "MainFormPos");
    EXPECT_EQ(list.columnWidth(0), 120);
    EXPECT_EQ(list.columnWidth(2), 60);
    EXPECT_EQ(list.columnWidth(3), 230);
  }

  // Damaged values keep the designed widths.
  for (const char* stored : {"1,2", "a,b,c", "100,-5,20", "99999,1,1", "1,2,3,4,5", ""}) {
    SCOPED_TRACE(stored);
    TIniFile ini(folder.File("damaged.ini"));
    ini.WriteString("MainFormPos", "FileColumns", stored);
    TFileListView list;
    const int before = list.columnWidth(0);
    list.ReadColumnWidths(ini, "MainFormPos");
    EXPECT_EQ(list.columnWidth(0), before);
  }
}

TEST_F(WindowEdges, SharpenFieldShowsTheWholeValueInsideThePanel) {
  TForm1& f = Start();
  f.resize(700, 500);
  f.tbSharpen->setValue(125);
  QTest::mouseClick(f.labSharpenVal, Qt::LeftButton);
  ASSERT_TRUE(f.dfSharpen->isVisible());
  QWidget* panel = f.dfSharpen->parentWidget();
  EXPECT_TRUE(panel->rect().contains(f.dfSharpen->geometry()))
      << f.dfSharpen->geometry().x() << "+" << f.dfSharpen->width() << " in " << panel->width();
  // The largest value fits the field's text area.
  const int room = f.dfSharpen->contentsRect().width() - 4;
  EXPECT_LE(f.dfSharpen->fontMetrics().horizontalAdvance(f.locale().toString(3.0, 'f', 2)), room);
}

TEST_F(WindowEdges, ConversionOptionsHaveAFixedSize) {
  TForm1& f = Start();
  for (const char* language : {"english", "german", "french", "spanish", "italian", "dutch",
                               "polish", "portuguese_brazil"}) {
    SCOPED_TRACE(language);
    f.SelectLanguage(language);
    TfrmConvertOpt options(&f, f.MsgBox(), f.Ressource());
    f.ReloadLanguage();  // as "Convert All..." does: the new window takes the language's texts
    options.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(options.minimumSize(), options.maximumSize());
    EXPECT_EQ(options.size(), options.minimumSize());
    EXPECT_GE(options.width(), options.layout()->sizeHint().width());
    EXPECT_GE(options.height(), options.layout()->sizeHint().height());
    options.hide();
  }
}

TEST(AddFilesDialog, PreviewOfEveryReadableKindAndNoneForDamage) {
  test::TempFolder folder;
  test::WritePicture(folder.File("wide.jpg"), test::WavePicture(1200, 600));
  folder.Write("broken.jpg", "\xFF\xD8\xFF garbage");
  const QSize box(200, 200);
  const QImage jpeg = TPictureFileDialog::LoadPreview(QString::fromStdString(folder.File("wide.jpg")), box);
  EXPECT_EQ(jpeg.size(), QSize(200, 100));
  // PSD comes through the program's own reader; small pictures keep their size.
  const QImage psd = TPictureFileDialog::LoadPreview(SHRINKWELL_TEST_DATA "/psd/4x4_8bit_rgb.psd", box);
  EXPECT_EQ(psd.size(), QSize(4, 4));
  EXPECT_TRUE(TPictureFileDialog::LoadPreview(QString::fromStdString(folder.File("broken.jpg")), box).isNull());
  EXPECT_TRUE(TPictureFileDialog::LoadPreview(QString::fromStdString(folder.Path()), box).isNull());
  EXPECT_TRUE(TPictureFileDialog::LoadPreview("/no/such/file.jpg", box).isNull());
}

TEST(AddFilesDialog, ShowsThePictureUnderTheCursor) {
  test::TempFolder folder;
  test::WritePicture(folder.File("photo.jpg"), test::WavePicture(640, 480));
  TPictureFileDialog dialog(nullptr, "Pictures (*.jpg)");
  dialog.setDirectory(QString::fromStdString(folder.Path()));
  dialog.show();
  dialog.selectFile(QString::fromStdString(folder.File("photo.jpg")));
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.Preview->pixmap().isNull(), 5000);
  EXPECT_EQ(dialog.Preview->pixmap().width(), dialog.Preview->contentsRect().width());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.Preview->isVisible());
  dialog.reject();
}

}  // namespace
}  // namespace sw
