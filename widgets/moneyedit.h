#pragma once

// A line editor for amounts as the program shows them: thousands grouped with ".", decimals
// after ",", at most two. The grouping is kept up to date while the user types, with the caret
// staying after the same digit. The Delete key empties the editor (an empty amount is NULL).
// Text that is not an amount stays as typed, so the user sees it; cents() then gives nothing
// and errorText() says why (the caller refuses it).

#include <QLineEdit>
#include <cstdint>
#include <optional>

namespace lumora::widgets {

class MoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget* parent = nullptr);

    // Shows the amount grouped without the trailing blank ("1.234,50"); nullopt empties it.
    void setCents(std::optional<int64_t> cents);
    // The amount typed; nullopt when the editor is empty or holds no amount.
    std::optional<int64_t> cents() const;
    bool isEmpty() const;
    // Empty, or an amount a NUMERIC(15,2) column holds.
    bool isAcceptable() const;
    // Why the text is refused, in Turkish; empty when it is acceptable.
    QString errorText() const;

Q_SIGNALS:
    // The Delete key emptied the editor.
    void cleared();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edited(const QString& text);

    QString shown_;        // the text as this editor last left it
    bool ownDots_ = true;  // every "." in the text was put there by the grouping
};

}  // namespace lumora::widgets
