#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace sw {

// The translation component of one window: a built-in script with an "[english]" section (and
// the sections that language imports append), applied to the window for the current language.
class TMultilanguage : public QObject {
  Q_OBJECT

 public:
  // Owned by window, which is the root of every path its lines name.
  explicit TMultilanguage(QWidget* window, const QString& name = QStringLiteral("Multilanguage1"));

  const QStringList& Script() const { return script_; }
  // Copies the lines, then translates.
  void SetScript(const QStringList& lines);
  // Appends lines without translating (language imports).
  void AppendScript(const QStringList& lines) { script_ += lines; }
  // The entries of the current language, rebuilt by every Translate.
  const QStringList& CurrentLines() const { return currentLines_; }

  // The switcher's language when the application has one, else this component's own.
  QString Language() const;
  // Stores the own language; then lets the switcher translate every window, or, without one,
  // translates this window alone.
  void SetLanguage(const QString& language);

  // Applies the current language's entries to the window, then emits translated; an entry
  // the language lacks, or leaves empty, is taken from "[english]" (MergeWithEnglish). A value that
  // does not convert throws sw::Error; the rest of the pass is then skipped, translated too.
  void Translate();
  // The value of the first current entry of exactly that name; empty when there is none.
  QString GetText(const QString& name) const;
  // Called by the window once its texts, script and handlers are in place: translates once.
  void Loaded() { Translate(); }

 signals:
  void translated(sw::TMultilanguage* sender);  // OnTranslate

 private:
  QStringList script_;
  QStringList currentLines_;
  QString ownLanguage_;
};

// The application's language switcher: holds the current language name, spreads it to every
// translation component, and imports and exports language files.
class TMultilanguageSync : public QObject {
  Q_OBJECT

 public:
  explicit TMultilanguageSync(QObject* parent, const QString& name = QStringLiteral("lngSync"));

  QString Language() const { return language_; }
  // Stores the name and translates every window, in the order of the ownership tree; also when
  // the name is unchanged. An error of one window's pass stops the spreading there.
  void SetLanguage(const QString& language);

  // Appends each section of a language file to the script of the translation component it
  // names, under the header "[language]"; sections for components that do not exist are
  // skipped. Does not translate.
  void ImportLanguage(const QString& language, const QStringList& fileLines);
  // The texts of the built-in English that the language lacks, in every translation component
  // there is now: "<section> <name>" each ("Form1.lng cbResize.Caption"). None for English.
  QStringList MissingTexts(const QString& language) const;
  // One section per translation component, in the language-file form, into output.
  void ExportLanguage(const QString& language, QStringList& output) const;

  // The first switcher in the ownership tree of the application; nullptr when there is none.
  static TMultilanguageSync* Find();

 private:
  QString language_;
};

}  // namespace sw
