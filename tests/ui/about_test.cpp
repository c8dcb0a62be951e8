#include "ui/about.h"

#include <gtest/gtest.h>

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

TEST(About, WindowWithoutVersionDataShowsEmptyVersion) {
  TfrmAbout about;  // the test program carries no version data
  EXPECT_EQ(about.labVersion->text(), "");
  EXPECT_EQ(about.size(), QSize(450, 289));
  EXPECT_EQ(about.Image1->pixmap().size(), QSize(450, 255));
  EXPECT_FALSE(about.pbClose->isHidden());
}

}  // namespace
}  // namespace sw
