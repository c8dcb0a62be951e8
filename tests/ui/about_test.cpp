#include "ui/about.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace sw {
namespace {

TEST(About, SplashHidesItselfAfterItsTimer) {
  TfrmAbout about;
  about.ShowAsSplash();
  EXPECT_TRUE(about.isVisible());
  EXPECT_FALSE(about.pbClose->isVisible());
  EXPECT_TRUE(about.Timer1->isActive());
  EXPECT_EQ(about.Timer1->interval(), 3000);
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(about.size(), QSize(450, 255));
  about.Timer1->start(1);  // fire now rather than in three seconds
  EXPECT_TRUE(QTest::qWaitFor([&] { return !about.isVisible(); }, 2000));
  EXPECT_FALSE(about.Timer1->isActive());
}

// The start-up picture ends once the window it waits for has been painted, long before its
// own timer; a window that is on the screen already ends it at once.
TEST(About, SplashEndsWhenTheWindowIsShown) {
  for (const bool shownBefore : {false, true}) {
    SCOPED_TRACE(shownBefore);
    TfrmAbout splash;
    QWidget window;
    window.resize(200, 100);
    if (shownBefore) window.show();
    splash.ShowAsSplash();
    splash.Timer1->start(600000);  // the timer plays no part here
    splash.HideWhenShown(window);
    if (!shownBefore) {
      QCoreApplication::processEvents();
      EXPECT_TRUE(splash.isVisible());  // the window is not there yet
      window.show();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 5000));
    EXPECT_FALSE(splash.Timer1->isActive());
  }
}

TEST(About, WindowWithoutVersionDataShowsEmptyVersion) {
  TfrmAbout about;  // the test program carries no version data
  EXPECT_EQ(about.labVersion->text(), "");
  EXPECT_EQ(about.size(), QSize(450, 289));
  EXPECT_EQ(about.Image1->pixmap().size(), QSize(450, 255));
  EXPECT_FALSE(about.pbClose->isHidden());
}

}  // namespace
}  // namespace sw
