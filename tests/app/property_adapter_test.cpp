/*
 * Drives property lines such as "pbClose.Left = 12" against real Qt objects and reads the outcome
 * back through Qt's own getters, so parsing and effect are tested together. The fixture builds a
 * window whose children carry fixed object names; ResolvePath finds an object by those names, and
 * FindProperty tells whether it has a property and of which kind. The value tests hand whole lists
 * of lines to Apply. The lines of a list take effect in order, so a later one may build on an
 * earlier one.
 */
#include "app/property_adapter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <memory>

#include "app/multilanguage_utils.h"
#include "base/error.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

// Googletest builds a new fixture for each test, so widgets changed by one test never reach the
// next.
class PropertyAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: Add and the action take this window as parent, and its name lookups start
    // here.
    window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setObjectName("frmTest");
    label = Add<QLabel>("labTitle");
    button = Add<QPushButton>("pbClose");
    radio = Add<QRadioButton>("rbPixel");
    check = Add<QCheckBox>("cbSmooth");
    edit = Add<QLineEdit>("edName");
    numeric = Add<TFnpNumericEdit>("dfWidth");
    combo = Add<QComboBox>("cmbSize");
    list = Add<QListWidget>("ListBox1");
    tree = Add<QTreeWidget>("lvFiles");
    // Three labels make three columns, so indexes 0 to 2 are valid and Columns[3] is the first one
    // out of range.
    tree->setHeaderLabels({"Filename", "Size", "KB"});
    // An action is no QWidget, so Add is not used for it; it has a caption and a visible state but
    // no width or accessible name.
    action = new QAction("act", window.get());
    action->setObjectName("acAbout");
  }

  // The window becomes the parent and so the owner; the returned pointer must not be deleted by
  // the caller.
  template <typename T>
  T* Add(const char* name) {
    auto* w = new T(window.get());
    w->setObjectName(name);
    return w;
  }

  void Apply(const QStringList& lines) { ApplyLines(window.get(), lines); }

  // Sole owner: destroying the window deletes its children, after which the raw pointers below
  // dangle.
  std::unique_ptr<QWidget> window;
  QLabel* label = nullptr;
  QPushButton* button = nullptr;
  QRadioButton* radio = nullptr;
  QCheckBox* check = nullptr;
  QLineEdit* edit = nullptr;
  TFnpNumericEdit* numeric = nullptr;
  QComboBox* combo = nullptr;
  QListWidget* list = nullptr;
  QTreeWidget* tree = nullptr;
  QAction* action = nullptr;
};

TEST_F(PropertyAdapterTest, KindsByName) {
  struct Case {
    const char* path;
    const char* property;
    // nullopt means that the path resolves but the object has no property of that name.
    std::optional<TPropertyKind> kind;
  };
  const Case cases[] = {
      {"", "Caption", TPropertyKind::Other},
      {"labTitle", "CAPTION", TPropertyKind::Other},
      {"pbClose", "hint", TPropertyKind::Other},
      {"pbClose", "AccessibleName", TPropertyKind::Other},
      {"dfWidth", "accessibleDescription", TPropertyKind::Other},
      {"acAbout", "AccessibleName", std::nullopt},
      {"pbClose", "Left", TPropertyKind::Integer},
      {"pbClose", "Color", TPropertyKind::Integer},
      {"pbClose", "Cursor", TPropertyKind::Integer},
      {"pbClose", "Font", TPropertyKind::Object},
      {"pbClose.Font", "Size", TPropertyKind::Integer},
      {"pbClose.Font", "Color", TPropertyKind::Integer},
      {"pbClose.Font", "Name", TPropertyKind::Other},
      {"pbClose.Font", "Style", TPropertyKind::Other},
      {"ListBox1", "Items", TPropertyKind::Object},
      {"cmbSize", "Items", TPropertyKind::Object},
      {"lvFiles", "Columns", TPropertyKind::Object},
      {"lvFiles.Columns[0]", "Caption", TPropertyKind::Other},
      {"lvFiles.Columns[0]", "Width", TPropertyKind::Integer},
      {"acAbout", "Caption", TPropertyKind::Other},
      {"acAbout", "Visible", TPropertyKind::Other},
      {"edName", "Text", TPropertyKind::Other},
      {"dfWidth", "Text", TPropertyKind::Other},
      {"pbClose", "Text", std::nullopt},
      {"pbClose", "Items", std::nullopt},
      {"edName", "Caption", std::nullopt},
      {"acAbout", "Width", std::nullopt},
      {"ListBox1.Items", "Text", std::nullopt},
      {"pbClose", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.property);
    const TObjectRef object = ResolvePath(window.get(), c.path);
    ASSERT_FALSE(object.IsNull());
    const auto property = FindProperty(object, c.property);
    // Presence is compared first, and a mismatch ends the test, so the next line never
    // dereferences an empty optional.
    ASSERT_EQ(property.has_value(), c.kind.has_value());
    if (property) EXPECT_EQ(property->kind, *c.kind);
  }
}

TEST_F(PropertyAdapterTest, PathsThatDoNotResolve) {
  // The failing forms are an unknown name, a step into a plain value such as Caption or Left, an
  // empty part at the start or in the middle, and a step below a column that has no such object.
  for (const char* path : {"labMissing", "pbClose.Caption", "pbClose.Left", ".Font",
                           "pbClose..Font", "lvFiles.Columns[0].Font", "pbClose.Nothing.Size"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ResolvePath(window.get(), path).IsNull());
  }
  // Extra index on an object that is no collection keeps the object.
  EXPECT_EQ(ResolvePath(window.get(), "pbClose.Font[3]").type(), TObjectRef::Type::Font);
  // Names match without regard to case, and an empty part is tolerated at the very end, unlike in
  // the middle.
  EXPECT_EQ(ResolvePath(window.get(), "pbCLOSE.").owner(), button);
  // The empty path is the window itself, which is how a line with no object name, such as "Caption
  // = 'Window'", sets the window title.
  EXPECT_EQ(ResolvePath(window.get(), "").owner(), window.get());
}

TEST_F(PropertyAdapterTest, CaptionsHintsAndTexts) {
  // Quotes are optional for simple words. The doubled backslash in Items leaves a backslash and an
  // n in the line, which the value parser turns into a line break, giving two entries. Items has
  // to precede Text, since "large" can be selected only once it is in the list.
  Apply({"Caption = 'Window'", "labTitle.Caption = 'Label'", "pbClose.Caption = '&Close'",
         "rbPixel.Caption = Pixel", "cbSmooth.Caption = Smooth", "acAbout.Caption = 'About...'",
         "acAbout.Hint = 'Shows the version'", "pbClose.Hint = 'Closes'", "edName.Text = 'typed'",
         "cmbSize.Items = 'small\\nlarge'", "cmbSize.Text = large",
         "pbClose.AccessibleName = 'Close the window'",
         "edName.AccessibleDescription = 'As filed'"});
  EXPECT_EQ(window->windowTitle(), "Window");
  EXPECT_EQ(label->text(), "Label");
  EXPECT_EQ(button->text(), "&Close");
  EXPECT_EQ(radio->text(), "Pixel");
  EXPECT_EQ(check->text(), "Smooth");
  EXPECT_EQ(action->text(), "About...");
  EXPECT_EQ(action->toolTip(), "Shows the version");
  EXPECT_EQ(button->toolTip(), "Closes");
  EXPECT_EQ(button->accessibleName(), "Close the window");
  EXPECT_EQ(edit->accessibleDescription(), "As filed");
  EXPECT_EQ(edit->text(), "typed");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "large");
}

TEST_F(PropertyAdapterTest, BooleansAndTheirErrors) {
  Apply({"pbClose.Enabled = false", "acAbout.Visible = FALSE", "cbSmooth.Visible = True"});
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(action->isVisible());
  // The window is never shown, so isVisible would be false for its children anyway; isHidden tells
  // only whether the widget itself was hidden.
  EXPECT_FALSE(check->isHidden());
  try {
    Apply({"pbClose.Enabled = yes"});
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message quotes the value as written and names the property without the object path.
    EXPECT_STREQ(e.what(), "Invalid property value \"yes\" for Enabled");
  }
}

TEST_F(PropertyAdapterTest, GeometryIsClampedAndBadIntegersSkipped) {
  // A dollar sign marks hexadecimal, so $10 gives 16. "wide" is no integer: unlike a bad boolean
  // it raises no error, and the earlier width of 80 stays.
  Apply({"pbClose.Left = 12", "pbClose.Top = $10", "pbClose.Width = 80", "pbClose.Height = 30",
         "pbClose.Width = wide"});
  EXPECT_EQ(button->geometry(), QRect(12, 16, 80, 30));
  // The 32-bit limits are cut to the control limits, and a negative height becomes 0 rather than
  // being skipped.
  Apply({"pbClose.Width = 2147483647", "pbClose.Height = -5", "pbClose.Left = -2147483648"});
  EXPECT_EQ(button->width(), kMaxControlExtent);
  EXPECT_EQ(button->height(), 0);
  EXPECT_EQ(button->x(), -kMaxControlPosition);
}

TEST_F(PropertyAdapterTest, ColoursAndCursors) {
  Apply({"labTitle.Color = clRed", "labTitle.Font.Color = $00FF8000", "edName.Color = #0000FF",
         "pbClose.Cursor = crHandPoint"});
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 0, 0));
  // Without this flag the label would not paint its Window colour, and the new colour would stay
  // unseen.
  EXPECT_TRUE(label->autoFillBackground());
  // The number holds blue, green, red from high to low: $00FF8000 is blue FF, green 80, red 00.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0x80, 0xFF));
  // "#0000FF" is read in that same order, so it gives red here, not the blue of web notation.
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 0, 0));  // bytes as written
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  Apply({"labTitle.Color = clBtnFace", "pbClose.Cursor = crDefault"});
  // A system colour follows the application palette, so the expected value is taken from there and
  // not written as a constant.
  EXPECT_EQ(label->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
  // crDefault removes the widget's own cursor instead of setting an arrow, so the parent's cursor
  // applies again.
  EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(TColorFromColor(ColorFromTColor(0x123456)), 0x123456);
  EXPECT_FALSE(ColorFromTColor(0x1FFFFFFF).isValid());
}

TEST_F(PropertyAdapterTest, FontProperties) {
  Apply({"pbClose.Font.Name = 'Liberation Sans'", "pbClose.Font.Size = 14",
         "pbClose.Font.Style = [fsBold, fsItalic]", "labTitle.font.size = 99999"});
  EXPECT_EQ(button->font().family(), "Liberation Sans");
  EXPECT_EQ(button->font().pointSize(), 14);
  EXPECT_TRUE(button->font().bold());
  EXPECT_TRUE(button->font().italic());
  EXPECT_FALSE(button->font().underline());
  EXPECT_EQ(label->font().pointSize(), kMaxFontSize);
  // The set replaces the earlier style as a whole, so an empty one clears bold and italic.
  Apply({"pbClose.Font.Style = []"});
  EXPECT_FALSE(button->font().bold());
  // One unknown name is enough to reject the set, even after a valid one.
  EXPECT_THROW(Apply({"pbClose.Font.Style = [fsBold,fsHuge]"}), Error);
  // An object property takes another object of its class, found by path from the window.
  Apply({"labTitle.Font.Size = 20", "pbClose.Font = labTitle.Font"});
  EXPECT_EQ(button->font().pointSize(), 20);
  // The path resolves, but to a label and not to a font, so the class does not match.
  EXPECT_THROW(Apply({"pbClose.Font = labTitle"}), Error);
  EXPECT_THROW(Apply({"pbClose.Font = labNowhere.Font"}), Error);
}

TEST_F(PropertyAdapterTest, ColumnsByIndex) {
  Apply({"lvFiles.Columns[1].Caption = 'Größe'", "lvFiles.columns[2].width = 55"});
  EXPECT_EQ(tree->headerItem()->text(1), QString::fromUtf8("Größe"));
  EXPECT_EQ(tree->columnWidth(2), 55);
  EXPECT_THROW(Apply({"lvFiles.Columns[3].Caption = 'x'"}), Error);
  auto* other = Add<QTreeWidget>("lvOther");
  Apply({"lvOther.Columns = lvFiles.Columns"});
  // Assigning Columns carries over the number of columns as well as their captions.
  ASSERT_EQ(other->columnCount(), 3);
  EXPECT_EQ(other->headerItem()->text(1), QString::fromUtf8("Größe"));
}

}  // namespace
}  // namespace sw
