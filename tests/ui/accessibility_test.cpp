// Keyboard access, small screens and readable colours of the main window, in process on Qt's
// offscreen platform. The accessible tree as assistive technology reads it is checked on the
// real bus by tests/accessibility/atspi_check.py.
#include "ui/accessibility.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

#include "../qstring_printer.h"
#include "main_window_fixture.h"
#include "pipeline/formats/jpeg_codec.h"
#include "ui/file_list_view.h"
#include "ui/image_view.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

using Accessibility = test::MainWindowTest;

// A palette of a theme: window and text colours.
QPalette Theme(QColor window, QColor text) {
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  return palette;
}

TEST(ReadableColour, KeepsTheContrastOfBodyTextOnEveryTheme) {
  struct Case {
    const char* name;
    QPalette palette;
    bool unchanged;  // the red reads as it is
  };
  const Case cases[] = {
      {"light", Theme(QColor(0xef, 0xef, 0xef), Qt::black), true},
      {"white", Theme(Qt::white, Qt::black), true},
      {"dark", Theme(QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee)), false},
      {"high contrast black", Theme(Qt::black, Qt::white), false},
      {"high contrast yellow on black", Theme(Qt::black, Qt::yellow), false},
      {"dark red window", Theme(QColor(0x60, 0, 0), Qt::white), false},
  };
  const QColor red(0xc0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QColor shown = ReadableOn(c.palette, red);
    EXPECT_GE(ContrastRatio(shown, c.palette.color(QPalette::Window)), 4.5);
    EXPECT_EQ(shown == red, c.unchanged) << shown.name().toStdString();
  }
  // The ratio itself: black on white is 21:1, a colour on itself 1:1.
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(red, red), 1.0, 1e-9);
}

TEST(PlainCaption, DropsMnemonicsAndClosingMarks) {
  const std::pair<const char*, const char*> cases[] = {{"&Add Files...", "Add Files"},
                                                       {"Forma&t:", "Format"},
                                                       {"Fish && &Chips", "Fish & Chips"},
                                                       {"Optio&ns\u2026", "Options"},
                                                       {"100 %", "100 %"}};
  for (const auto& [caption, plain] : cases) {
    EXPECT_EQ(PlainCaption(QString::fromUtf8(caption)), QString::fromUtf8(plain)) << caption;
  }
}

// The toolbar's and the preview's actions by their keys, named with them in their tooltips.
TEST_F(Accessibility, ShortcutsAreSetAndShownInTooltips) {
  TForm1& f = Start();
  f.SelectLanguage("english");
  const std::pair<QAction*, QKeySequence> cases[] = {
      {f.acAddFiles, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {f.acAddFolder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
      {f.acConvertAll, QKeySequence(Qt::CTRL | Qt::Key_Return)},
      {f.acRemove, QKeySequence(Qt::Key_Delete)},
      {f.acZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
      {f.acZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
      {f.acZoomFit, QKeySequence(Qt::CTRL | Qt::Key_0)},
  };
  for (const auto& [action, keys] : cases) {
    SCOPED_TRACE(action->objectName().toStdString());
    EXPECT_TRUE(action->shortcuts().contains(keys));
    if (action != f.acRemove) {
      EXPECT_TRUE(action->toolTip().contains(keys.toString(QKeySequence::NativeText)))
          << action->toolTip().toStdString();
    }
  }
  // The menus of the list and the preview hold them.
  EXPECT_EQ(f.lvFiles->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(f.lvFiles->actions().contains(f.acRemove));
  EXPECT_TRUE(f.imgv1->actions().contains(f.acZoomFit));
  // The buttons that show a sign are named for what they do.
  EXPECT_EQ(f.pbZoomIn->accessibleName(), "Zoom in");
  EXPECT_EQ(f.pbFrameOptions->accessibleName(), "Frame options...");
  EXPECT_EQ(f.pbTextOptions->accessibleName(), "Text options...");
}

// Shift+F10 opens the menus of the list and the preview, which show the actions' keys.
TEST_F(Accessibility, MenusOpenByKeys) {
  TForm1& f = Start();
  f.SelectLanguage("english");
  for (QWidget* view : {static_cast<QWidget*>(f.lvFiles), static_cast<QWidget*>(f.imgv1)}) {
    SCOPED_TRACE(view->objectName().toStdString());
    QStringList entries;
    // Runs inside the menu's own event loop, if a menu opened.
    QTimer::singleShot(0, view, [&entries] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (const QAction* action : menu->actions()) {
          if (!action->isSeparator()) entries << action->text();
        }
        menu->close();
      }
    });
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QStringList expected;
    for (const QAction* action : view->actions()) {
      if (!action->isSeparator()) expected << action->text();
    }
    EXPECT_EQ(entries, expected);
    EXPECT_GE(entries.size(), 4);
  }
}

// Delete removes the list's selection only where the list has the focus: in a field it
// deletes text. The zoom keys move the preview's scale from anywhere in the window.
TEST_F(Accessibility, KeysActWhereTheyBelong) {
  TBitmap32 picture(800, 600);
  picture.Clear(Color32(90, 120, 150));
  WriteJpegFile(picture, folder.File("photo.jpg"), 90);
  TForm1& f = Start();
  f.AddFiles({Path("photo.jpg")});
  f.lvFiles->topLevelItem(0)->setSelected(true);
  f.PreviewSelected();
  ASSERT_TRUE(f.WaitForPreview());
  f.cbResize->click();  // the width field takes the focus
  ASSERT_TRUE(f.dfWidth->hasFocus());
  QTest::keyClick(f.dfWidth, Qt::Key_Delete);
  EXPECT_EQ(f.lvFiles->topLevelItemCount(), 1);

  const double fitted = f.imgv1->Scale();
  QTest::keyClick(f.dfWidth, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_GT(f.imgv1->Scale(), fitted);
  QTest::keyClick(f.dfWidth, Qt::Key_0, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(f.imgv1->Scale(), fitted);
  QTest::keyClick(f.dfWidth, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(f.imgv1->Scale(), fitted);

  f.lvFiles->setFocus();
  QTest::keyClick(f.lvFiles, Qt::Key_Delete);
  EXPECT_EQ(f.lvFiles->topLevelItemCount(), 0);
}

// The preview is named by what it shows, as the labels below it say it.
TEST_F(Accessibility, PreviewAndResultsAreNamedByWhatTheyShow) {
  TBitmap32 picture(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) picture.Pixel(x, y) = Color32(x % 256, y % 256, (x * y) % 256);
  }
  WriteJpegFile(picture, folder.File("photo.jpg"), 95);
  TForm1& f = Start();
  f.SelectLanguage("english");
  EXPECT_EQ(f.imgv1->accessibleName(), "Preview");
  f.AddFiles({Path("photo.jpg")});
  f.lvFiles->topLevelItem(0)->setSelected(true);
  f.PreviewSelected();
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_EQ(f.imgv1->accessibleName(),
            QString("Preview of photo.jpg: 640 \u00d7 480, %1 at quality %2")
                .arg(f.labNewSize->text(), QString::number(f.dfJPGQual->AsInteger())));
  EXPECT_EQ(f.labJpgQual->accessibleName(), "JPEG-Quality: " + f.labJpgQual->text());
  EXPECT_TRUE(f.labNewSize->accessibleDescription().isEmpty());
  // A limit the picture cannot meet: said in words, not by the colour alone.
  f.cbReduce->click();
  f.dfSizeKB->SetValue(1);
  f.PreviewSelected();
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_EQ(f.labNewSize->accessibleDescription(), "over the limit");
  EXPECT_TRUE(f.labNewSize->font().bold());
  // In another language the name follows.
  f.SelectLanguage("german");
  EXPECT_TRUE(f.imgv1->accessibleName().startsWith("Vorschau von photo.jpg: 640 \u00d7 480, "))
      << f.imgv1->accessibleName().toStdString();
}

// At 683 x 384 (a 1366 x 768 screen at 200 %) the window fits, and every control of the
// options panel can be brought into view: the panel scrolls.
TEST_F(Accessibility, SmallScreenReachesEveryControl) {
  TForm1& f = Start();
  for (const char* language : {"german", "english"}) {
    SCOPED_TRACE(language);
    f.SelectLanguage(language);
    const QSize small(683, 384);
    EXPECT_LE(f.minimumSizeHint().width(), small.width());
    EXPECT_LE(f.minimumSizeHint().height(), small.height());
    f.resize(small);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.size(), small);
    auto* area = f.findChild<QScrollArea*>("sbOptions");
    ASSERT_NE(area, nullptr);
    int reached = 0;
    for (QWidget* control : area->widget()->findChildren<QWidget*>()) {
      if (!control->isVisibleTo(&f) || !(control->focusPolicy() & Qt::TabFocus)) continue;
      area->ensureWidgetVisible(control, 0, 0);
      const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(area->viewport()->rect().intersects(shown))
          << control->objectName().toStdString();
      ++reached;
    }
    EXPECT_GT(reached, 15);
    // The window's own edges: the preview's zoom and the language button stay inside.
    for (QWidget* edge :
         {static_cast<QWidget*>(f.pbZoomIn), static_cast<QWidget*>(f.pbSwitchLng)}) {
      EXPECT_TRUE(f.rect().contains(QRect(edge->mapTo(&f, QPoint(0, 0)), edge->size())))
          << edge->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// The delegate's colour for an entry, as it would paint it.
class TProbe : public TReadableDelegate {
 public:
  using TReadableDelegate::TReadableDelegate;
  QColor TextOf(const QModelIndex& index, const QPalette& palette) const {
    QStyleOptionViewItem option;
    option.palette = palette;
    initStyleOption(&option, index);
    return option.palette.color(QPalette::Text);
  }
};

// The list's red of a failure reads on a dark list as on a light one; a grey that dims a
// skipped file stays as dim as the theme made it.
TEST(ReadableColour, FileListKeepsSignalColoursReadable) {
  QTreeWidget list;
  auto* item = new QTreeWidgetItem(&list, {"a.jpg"});
  const QModelIndex index = list.model()->index(0, 0);
  TProbe probe;
  struct Case {
    const char* name;
    QColor base, text, foreground;
    bool adjusted;
  };
  const Case cases[] = {
      {"red on white", Qt::white, Qt::black, QColor(0xc0, 0, 0), false},
      {"red on dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xdd, 0xdd, 0xdd), QColor(0xc0, 0, 0), true},
      {"dimmed grey on dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xdd, 0xdd, 0xdd),
       QColor(0x55, 0x55, 0x55), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item->setForeground(0, c.foreground);
    QPalette palette;
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::Text, c.text);
    const QColor shown = probe.TextOf(index, palette);
    EXPECT_EQ(shown != c.foreground, c.adjusted) << shown.name().toStdString();
    if (c.adjusted) {
      EXPECT_GE(ContrastRatio(shown, c.base), 4.5);
      EXPECT_GT(shown.red(), shown.green());  // still a red
    }
  }
}

}  // namespace
}  // namespace sw
