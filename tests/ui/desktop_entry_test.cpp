// The files that present the program to a desktop: the MIME types of the desktop entry cover
// every format the program reads, and the icons are drawn from the artwork.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <map>

#include "run/language_catalog.h"
#include "pipeline/formats/format_table.h"
#include "ui/artwork.h"

namespace sw {
namespace {

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The globs of the MIME types that the program's own MIME package adds: "*.psp" -> type.
std::map<QString, QString> PackagedGlobs() {
  std::map<QString, QString> globs;
  QXmlStreamReader xml(ReadText(SHRINKWELL_SOURCE_DIR "/packaging/shrinkwell-mime.xml"));
  QString type;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"mime-type") type = xml.attributes().value("type").toString();
    if (xml.name() == u"glob") globs[xml.attributes().value("pattern").toString()] = type;
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return globs;
}

TEST(DesktopEntry, MimeTypesCoverEveryReadableFormat) {
  const QString entry = ReadText(SHRINKWELL_DESKTOP_FILE);
  const auto line = QRegularExpression("^MimeType=(.*)$", QRegularExpression::MultilineOption)
                        .match(entry);
  ASSERT_TRUE(line.hasMatch()) << SHRINKWELL_DESKTOP_FILE;
  const QStringList listed = line.captured(1).split(';', Qt::SkipEmptyParts);
  const auto globs = PackagedGlobs();
  // Every extension of the format table, by the MIME type a file manager gives such a file.
  const std::vector<std::string> extensions = AllPictureExtensions();
  EXPECT_GE(extensions.size(), 10u);
  for (const std::string& upper : extensions) {
    const QString ext = QString::fromStdString(upper).toLower();
    const auto own = globs.find("*" + ext);
    const QString type =
        own != globs.end()
            ? own->second
            : QMimeDatabase().mimeTypeForFile("x" + ext, QMimeDatabase::MatchExtension).name();
    EXPECT_TRUE(listed.contains(type)) << upper << " is read as " << type.toStdString();
  }
}

// The desktop entry and the metainfo speak every language the program has a file for.
TEST(DesktopEntry, EntryAndMetainfoCarryEveryLanguage) {
  const QString entry = ReadText(SHRINKWELL_DESKTOP_FILE);
  const QString metainfo = ReadText(SHRINKWELL_SOURCE_DIR "/packaging/shrinkwell.metainfo.xml.in");
  int languages = 0;
  for (const LanguageInfo& info : ListLanguages(SHRINKWELL_LANGUAGE_DIR)) {
    if (info.file == "english") continue;
    ++languages;
    // As desktops name them: the language, with the territory only where it matters.
    const QString code = info.locale == "pt_BR" ? info.locale : info.locale.section('_', 0, 0);
    SCOPED_TRACE(code.toStdString());
    for (const char* key : {"GenericName", "Comment", "Keywords"}) {
      EXPECT_TRUE(entry.contains(QString("\n%1[%2]=").arg(key, code))) << key;
    }
    EXPECT_TRUE(metainfo.contains(QString("<summary xml:lang=\"%1\">").arg(code)));
    EXPECT_EQ(metainfo.count(QString("<p xml:lang=\"%1\">").arg(code)), 2);
    EXPECT_EQ(metainfo.count(QString("<caption xml:lang=\"%1\">").arg(code)), 3);
  }
  EXPECT_EQ(languages, 7);
}

TEST(DesktopEntry, IconsComeInEverySizeAndAsWellFormedSvg) {
  for (const int size : {16, 48, 256}) {
    const QImage icon = MakeIcon(size);
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "a transparent corner";
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
  }
  QXmlStreamReader svg(MakeIconSvg());
  int frames = 0;
  while (!svg.atEnd()) {
    if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == u"circle") ++frames;
  }
  EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_EQ(frames, 3);  // one sun in each of the three frames
}

}  // namespace
}  // namespace sw
