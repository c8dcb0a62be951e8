/*
 * Swaps the application's translators when the language changes. InstallTranslations first takes
 * out the pair held in Current, then loads Qt's own catalogue from QtTranslationsFolder and wraps
 * the language file's texts in a TLanguageTranslator. The static pair owns both objects, because
 * QCoreApplication only borrows the pointers it is given.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace sw {
namespace {

// The tr() texts of a language file, whatever their context.
class TLanguageTranslator : public QTranslator {
 public:
  explicit TLanguageTranslator(QHash<QString, QString> texts) : texts_(std::move(texts)) {}

  // A text without an entry gives a null string, which makes Qt ask the translator installed
  // before this one.
  QString translate(const char*, const char* sourceText, const char*, int) const override {
    if (sourceText == nullptr) return {};
    return texts_.value(QString::fromUtf8(sourceText));
  }
  bool isEmpty() const override { return texts_.isEmpty(); }

 private:
  QHash<QString, QString> texts_;
};

struct Installed {
  std::unique_ptr<QTranslator> qt;
  std::unique_ptr<QTranslator> own;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

QString& FolderOverride() {
  static QString folder;
  return folder;
}

void Remove(std::unique_ptr<QTranslator>& translator) {
  if (!translator) return;
  QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

}  // namespace

QString QtTranslationsFolder() {
  return FolderOverride().isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                    : FolderOverride();
}

void SetQtTranslationsFolder(const QString& folder) { FolderOverride() = folder; }

bool InstallTranslations(const QString& locale, const QHash<QString, QString>& trTexts) {
  Installed& current = Current();
  Remove(current.own);
  Remove(current.qt);
  // The old translators are already gone here, so a call without an application leaves none
  // installed.
  if (QCoreApplication::instance() == nullptr) return false;
  bool found = false;
  const QLocale qtLocale(locale);
  // QLocale turns a name it cannot read into the C locale, so such a name skips Qt's catalogue
  // just as English does.
  if (!locale.isEmpty() && qtLocale.language() != QLocale::English &&
      qtLocale.language() != QLocale::C) {
    auto qt = std::make_unique<QTranslator>();
    // "qtbase_pt_BR.qm", else "qtbase_pt.qm".
    if (qt->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"), QtTranslationsFolder())) {
      QCoreApplication::installTranslator(qt.get());
      current.qt = std::move(qt);
      found = true;
    }
  }
  // Installed last, so asked first.
  if (!trTexts.isEmpty()) {
    current.own = std::make_unique<TLanguageTranslator>(trTexts);
    QCoreApplication::installTranslator(current.own.get());
  }
  return found;
}

}  // namespace sw
