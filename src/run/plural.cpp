/*
 * Picks the form of a text that fits a count by evaluating a language's plural rule. Parse cuts
 * the expression out of its header, runs it once to check that it reads, and stores it only then.
 * FormOf reads the stored text again for each count, and PluralText uses the resulting number as
 * an index into the forms parted by "|". Inside the reader the methods call each other from the
 * loosest operator to the tightest, share one position, and give up through one failure flag that
 * stays set.
 */
#include "run/plural.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace sw {
namespace {

// A recursive-descent reader of the expression that evaluates as it reads, on unsigned 64-bit
// numbers as gettext does. Both branches of ?:, && and || are read (and so checked); their
// values are chosen afterwards. Nesting deeper than kMaxDepth fails, so that no file can
// exhaust the stack.
class Evaluator {
 public:
  Evaluator(QStringView text, std::uint64_t n) : text_(text), n_(n) {}

  // A value counts only when the whole text was used up: "n 1" leaves the 1 over and fails, while
  // blanks at the end are skipped first.
  std::optional<std::uint64_t> Run() {
    const std::uint64_t value = Conditional();
    Skip();
    if (failed_ || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  // Holds one level for as long as it lives, so every way out of a method gives it back.
  // Conditional and Unary each take one, so a pair of parentheses costs two: 31 nested pairs
  // around "n" reach 64 and read, 32 fail.
  struct Depth {
    Evaluator& e;
    explicit Depth(Evaluator& owner) : e(owner) {
      if (++e.depth_ > kMaxDepth) e.failed_ = true;
    }
    ~Depth() { --e.depth_; }
  };

  void Skip() {
    while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
  }
  bool Take(QStringView token) {
    Skip();
    if (!text_.mid(pos_).startsWith(token)) return false;
    pos_ += token.size();
    return true;
  }
  // An operator that is not the start of a longer one ("<" but not "<=", "!" but not "!=").
  bool TakeAlone(QChar op, QChar notFollowedBy) {
    Skip();
    if (pos_ >= text_.size() || text_[pos_] != op) return false;
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == notFollowedBy) return false;
    ++pos_;
    return true;
  }

  // The last branch calls Conditional again, so chains hang to the right: "n==1 ? 0 : n==2 ? 1 :
  // 2" gives 2 for n = 5.
  std::uint64_t Conditional() {
    const Depth depth(*this);
    if (failed_) return 0;
    const std::uint64_t condition = Or();
    if (!Take(u"?")) return condition;
    const std::uint64_t yes = Conditional();
    if (!Take(u":")) failed_ = true;
    const std::uint64_t no = Conditional();
    return condition != 0 ? yes : no;
  }
  // And() is called whatever value already holds, so the right side is read and pos_ moves past
  // it. The result is 0 or 1 once an operator was taken.
  std::uint64_t Or() {
    std::uint64_t value = And();
    while (!failed_ && Take(u"||")) value = (And() != 0) | (value != 0);
    return value;
  }
  std::uint64_t And() {
    std::uint64_t value = Equality();
    while (!failed_ && Take(u"&&")) value = (Equality() != 0) & (value != 0);
    return value;
  }
  std::uint64_t Equality() {
    std::uint64_t value = Relation();
    while (!failed_) {
      if (Take(u"==")) {
        value = value == Relation();
      } else if (Take(u"!=")) {
        value = value != Relation();
      } else {
        break;
      }
    }
    return value;
  }
  std::uint64_t Relation() {
    std::uint64_t value = Sum();
    while (!failed_) {
      if (Take(u"<=")) {
        value = value <= Sum();
      } else if (Take(u">=")) {
        value = value >= Sum();
      } else if (TakeAlone(u'<', u'=')) {
        value = value < Sum();
      } else if (TakeAlone(u'>', u'=')) {
        value = value > Sum();
      } else {
        break;
      }
    }
    return value;
  }
  std::uint64_t Sum() {
    // Unsigned arithmetic wraps: "n - 1" for n = 0 is 2^64 - 1, which FormOf then caps.
    std::uint64_t value = Product();
    while (!failed_) {
      if (Take(u"+")) {
        value += Product();
      } else if (Take(u"-")) {
        value -= Product();
      } else {
        break;
      }
    }
    return value;
  }
  std::uint64_t Product() {
    std::uint64_t value = Unary();
    while (!failed_) {
      if (Take(u"*")) {
        value *= Unary();
      } else if (Take(u"/")) {
        // The divisor is read before it is tested, so pos_ moves on in either case; a zero gives
        // 0, because dividing by it is undefined in C++.
        const std::uint64_t d = Unary();
        value = d == 0 ? 0 : value / d;
      } else if (Take(u"%")) {
        const std::uint64_t d = Unary();
        value = d == 0 ? 0 : value % d;
      } else {
        break;
      }
    }
    return value;
  }
  std::uint64_t Unary() {
    const Depth depth(*this);
    if (failed_) return 0;
    if (TakeAlone(u'!', u'=')) return Unary() == 0;
    return Primary();
  }
  std::uint64_t Primary() {
    Skip();
    if (pos_ >= text_.size()) {
      failed_ = true;
      return 0;
    }
    if (Take(u"(")) {
      const std::uint64_t value = Conditional();
      if (!Take(u")")) failed_ = true;
      return value;
    }
    const QChar c = text_[pos_];
    if (c == u'n') {
      ++pos_;
      return n_;
    }
    if (c >= u'0' && c <= u'9') {
      std::uint64_t value = 0;
      while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
        const unsigned digit = text_[pos_++].unicode() - u'0';
        // value * 10 + digit fits exactly when value is at most (max - digit) / 10. The loop still
        // reads the remaining digits, but the flag voids the result.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) failed_ = true;
        value = value * 10 + digit;
      }
      return value;
    }
    failed_ = true;
    return 0;
  }

  QStringView text_;
  qsizetype pos_ = 0;
  std::uint64_t n_;
  int depth_ = 0;
  bool failed_ = false;
};

// The expression alone: what follows "plural=" in a gettext header, up to its ";".
QString ExpressionPart(const QString& text) {
  // "nplurals=2; plural=n>1;" gives "n>1": the word has to stand at the start or after ";" or a
  // blank, which passes over the end of "nplurals". A text without such a part is taken whole.
  static const QRegularExpression header(QStringLiteral("(?:^|[;\\s])plural\\s*=([^;]*)"));
  const QRegularExpressionMatch match = header.match(text);
  QString expression = match.hasMatch() ? match.captured(1) : text;
  expression = expression.trimmed();
  if (expression.endsWith(u';')) expression.chop(1);
  return expression.trimmed();
}

}  // namespace

PluralRule::PluralRule() : expression_(QStringLiteral("n != 1")) {}

std::optional<PluralRule> PluralRule::Parse(const QString& expression) {
  const QString part = ExpressionPart(expression);
  if (part.isEmpty()) return std::nullopt;
  // Read with a few counts: any one that fails to read fails them all.
  if (!Evaluator(part, 1).Run()) return std::nullopt;
  PluralRule rule;
  rule.expression_ = part;
  return rule;
}

int PluralRule::FormOf(std::int64_t n) const {
  // A negative count is taken as 0 instead of turning into a huge unsigned number. The cap of 99
  // below keeps a wrapped or large value within int.
  const auto value = Evaluator(expression_, static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0))).Run();
  if (!value) return 0;
  return static_cast<int>(std::min<std::uint64_t>(*value, 99));
}

QStringList PluralForms(const QString& forms) { return forms.split(u'|'); }

QString PluralText(const QString& forms, std::int64_t n, const PluralRule& rule) {
  if (!forms.contains(u'|')) return forms;
  const QStringList all = PluralForms(forms);
  // The number is held to the last form there is: with "file|files" a rule that gives 2 takes
  // "files".
  const int index = std::min<int>(rule.FormOf(n), static_cast<int>(all.size()) - 1);
  return all[index];
}

}  // namespace sw
