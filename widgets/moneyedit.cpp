#include "widgets/moneyedit.h"

#include <QKeyEvent>
#include <QRegularExpression>

#include "core/formats.h"

namespace lumora::widgets {

namespace {

// "-1234567,8" -> "-1.234.567,8"; the text holds no dots.
QString grouped(const QString& plain) {
    QString sign;
    QString rest = plain;
    if (rest.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        rest = rest.mid(1);
    }
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    const QString whole = comma >= 0 ? rest.left(comma) : rest;
    const QString tail = comma >= 0 ? rest.mid(comma) : QString();
    QString out;
    const qsizetype lead = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i >= lead && (i - lead) % 3 == 0) out += QLatin1Char('.');
        out += whole[i];
    }
    return sign + out + tail;
}

}  // namespace

MoneyEdit::MoneyEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, &MoneyEdit::edited);
}

void MoneyEdit::setCents(std::optional<int64_t> cents) {
    ownDots_ = true;
    shown_ = cents ? fmt::formatMoney(*cents).trimmed() : QString();
    setText(shown_);
}

std::optional<int64_t> MoneyEdit::cents() const {
    return fmt::parseMoney(text());
}

bool MoneyEdit::isEmpty() const {
    return text().trimmed().isEmpty();
}

bool MoneyEdit::isAcceptable() const {
    return isEmpty() || cents().has_value();
}

QString MoneyEdit::errorText() const {
    return isAcceptable() ? QString() : fmt::moneyParseError(text());
}

void MoneyEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & ~Qt::KeypadModifier)) {
        clear();
        shown_.clear();
        ownDots_ = true;
        Q_EMIT cleared();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MoneyEdit::edited(const QString& text) {
    // What the user put in: the part of the new text between what it shares with the old one
    // at both ends. A "." typed or pasted by the user makes the dots the user's own, and the
    // text is then left alone (parsing decides whether they group correctly).
    qsizetype head = 0;
    while (head < text.size() && head < shown_.size() && text[head] == shown_[head]) ++head;
    qsizetype tail = 0;
    while (tail < text.size() - head && tail < shown_.size() - head &&
           text[text.size() - 1 - tail] == shown_[shown_.size() - 1 - tail])
        ++tail;
    if (text.mid(head, text.size() - head - tail).contains(QLatin1Char('.'))) ownDots_ = false;
    if (text.isEmpty()) ownDots_ = true;

    static const QRegularExpression amount(QStringLiteral("^-?[0-9]*(,[0-9]*)?$"));
    QString plain = text;
    plain.remove(QLatin1Char('.'));
    if (!ownDots_ || !amount.match(plain).hasMatch()) {
        shown_ = text;
        return;
    }
    // Keep the caret after the same number of characters other than dots.
    const int caret = cursorPosition();
    int kept = 0;
    for (int i = 0; i < caret && i < text.size(); ++i)
        if (text[i] != QLatin1Char('.')) ++kept;
    const QString result = grouped(plain);
    int pos = 0;
    for (int seen = 0; pos < result.size() && seen < kept; ++pos)
        if (result[pos] != QLatin1Char('.')) ++seen;
    shown_ = result;
    if (result != text) {
        setText(result);
        setModified(true);  // setText clears it; the text is still the user's
    }
    setCursorPosition(pos);
}

}  // namespace lumora::widgets
