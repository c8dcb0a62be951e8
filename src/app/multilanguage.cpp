/*
 * Spreads the texts of per-window language scripts over the running application. Walk visits the
 * ownership tree in a fixed order, and finding the switcher, spreading a language, listing missing
 * texts and exporting are built on it. Translate picks a language's lines out of one script, fills
 * the gaps from English, applies the result to the parent window and then emits translated. A
 * component's SetLanguage hands over to the switcher when there is one, which calls Translate on
 * the components it reaches. Importing only extends scripts, so a Translate has to follow before
 * new texts show.
 */
#include "app/multilanguage.h"

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/component_tree.h"
#include "app/multilanguage_utils.h"

namespace sw {
namespace {

// Depth-first over the ownership tree from the application, each owner's components in their
// order. visit returns false to stop the walk, and is not descended into translation components.
bool Walk(const QObject* owner, const QString& prefix,
          const std::function<bool(QObject*, const QString&)>& visit) {
  // A snapshot: a component added to this owner during the loop is not visited in this walk.
  QList<QPointer<QObject>> components;
  for (QObject* c : OwnedComponents(owner)) components << c;
  for (const QPointer<QObject>& component : components) {
    if (!component) continue;  // a handler of an earlier component released it
    if (!visit(component, prefix)) return false;
    if (qobject_cast<TMultilanguage*>(component) != nullptr) continue;
    // The prefix grows with the depth: below Form1 it is "Form1.", so a component lng there is
    // reported as "Form1.lng", the form language files use.
    if (!Walk(component, prefix + component->objectName() + u'.', visit)) return false;
  }
  return true;
}

}  // namespace

TMultilanguage::TMultilanguage(QWidget* window, const QString& name) : QObject(window) {
  setObjectName(name);
}

void TMultilanguage::SetScript(const QStringList& lines) {
  script_ = lines;
  Translate();
}

QString TMultilanguage::Language() const {
  const TMultilanguageSync* sync = TMultilanguageSync::Find();
  return sync ? sync->Language() : ownLanguage_;
}

void TMultilanguage::SetLanguage(const QString& language) {
  // Kept even while a switcher decides, so Language has a value to fall back on when no switcher
  // is found.
  ownLanguage_ = language;
  if (TMultilanguageSync* sync = TMultilanguageSync::Find()) {
    sync->SetLanguage(language);
  } else {
    Translate();
  }
}

void TMultilanguage::Translate() {
  const QString language = Language();
  ExtractLanguageLines(script_, language, currentLines_);
  // Every text a language lacks stays English, one by one.
  if (!language.isEmpty() && LowerAscii(language) != QLatin1String(kEnglishLanguage)) {
    QStringList english;
    ExtractLanguageLines(script_, QLatin1String(kEnglishLanguage), english);
    currentLines_ = MergeWithEnglish(english, currentLines_);
  }
  // currentLines_ is already replaced here; if a value throws, GetText answers in the new language
  // though the window is only partly translated.
  ApplyLines(parent(), currentLines_);
  emit translated(this);
}

QString TMultilanguage::GetText(const QString& name) const {
  for (const QString& line : currentLines_) {
    TAssignment entry = ParseAssignment(line);
    // Case counts here, unlike in the component names of a path.
    if (entry.name == name) return entry.value;
  }
  return {};
}

TMultilanguageSync::TMultilanguageSync(QObject* parent, const QString& name) : QObject(parent) {
  setObjectName(name);
}

TMultilanguageSync* TMultilanguageSync::Find() {
  TMultilanguageSync* found = nullptr;
  Walk(nullptr, QString(), [&found](QObject* component, const QString&) {
    found = qobject_cast<TMultilanguageSync*>(component);
    // found is overwritten at every visit; stopping at the first successful cast is what preserves
    // it.
    return found == nullptr;
  });
  return found;
}

void TMultilanguageSync::SetLanguage(const QString& language) {
  language_ = language;
  Walk(nullptr, QString(), [](QObject* component, const QString&) {
    if (auto* lng = qobject_cast<TMultilanguage*>(component)) lng->Translate();
    return true;
  });
}

void TMultilanguageSync::ImportLanguage(const QString& language, const QStringList& fileLines) {
  QStringList sections;
  ListSections(fileLines, sections);
  const QHash<QString, QStringList> entries = GroupSections(fileLines);
  for (const QString& section : sections) {
    QString rest;
    QObject* current = ResolveComponents(nullptr, section, rest);
    auto* lng = qobject_cast<TMultilanguage*>(current);
    // Both tests are needed: "Form1.lng.x" reaches lng with "x" left over, while "Form1" resolves
    // fully but is a window.
    if (!rest.isEmpty() || lng == nullptr) continue;
    lng->AppendScript(QStringList{QString(), u'[' + language + u']'} +
                      entries.value(LowerAscii(section)));
  }
}

QStringList TMultilanguageSync::MissingTexts(const QString& language) const {
  QStringList missing;
  if (language.isEmpty() || LowerAscii(language) == QLatin1String(kEnglishLanguage)) return missing;
  Walk(nullptr, QString(), [&](QObject* component, const QString& prefix) {
    if (auto* lng = qobject_cast<TMultilanguage*>(component)) {
      QStringList english;
      QStringList translated;
      // Read from the script, because CurrentLines has its gaps already filled with English.
      ExtractLanguageLines(lng->Script(), QLatin1String(kEnglishLanguage), english);
      ExtractLanguageLines(lng->Script(), language, translated);
      const QString section = prefix + lng->objectName();
      for (const QString& name : MissingNames(english, translated)) missing << section + u' ' + name;
    }
    return true;
  });
  return missing;
}

void TMultilanguageSync::ExportLanguage(const QString& language, QStringList& output) const {
  output.clear();
  Walk(nullptr, QString(), [&](QObject* component, const QString& prefix) {
    if (auto* lng = qobject_cast<TMultilanguage*>(component)) {
      QStringList lines;
      // Not merged with English, so texts the language lacks stay absent from the exported file.
      ExtractLanguageLines(lng->Script(), language, lines);
      output << QString() << u'[' + prefix + lng->objectName() + u']' << lines;
    }
    return true;
  });
}

}  // namespace sw
