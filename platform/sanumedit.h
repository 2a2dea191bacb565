#pragma once
// The numeric edit of an answer cell.
//
// Editing rules: a typed digit is appended while the text has fewer integer
// digits than IntegerLength (a leading zero is dropped when a digit follows
// it); one decimal point with up to DecimalLength decimals ("." into an empty
// cell gives "0."); no minus sign; every other character is refused without a
// sound. Backspace and Delete drop the last character. The selection is all
// or nothing: the whole text is selected when the cell takes the focus, by a
// double click, by dragging across it and by Shift+Left or Shift+Right; a
// click in the cell, a bare arrow key and leaving the cell drop it; a digit,
// a decimal point, Backspace or Delete typed into a selected text first
// empties the cell. A disabled cell never shows a selection, also when a
// key's own handling runs on it after its window handler has locked it.
// The caret always stands at the end of the text.
//
// The window's hooks run before the cell's own handling: OnKeyDown gets the
// virtual-key code (platform::vk in platform/keycodes.h) by reference,
// OnKeyPress the typed 8-bit character (platform::ascii::enter for Enter,
// platform::ascii::backspace for Backspace); a key set to 0 is swallowed.
//
// Focus: OnExit runs whenever the focus moves from the cell to another
// control of its window or to the window itself, OnEnter whenever the cell
// takes the focus; the window losing or regaining activation (a dialog,
// another program, a context menu) runs neither. SetEnabled(false) and
// SetVisible(false) on the focused cell move the focus to the window itself
// first, so OnExit runs inside that call and the toolkit never hands the
// focus to another cell.

#include <QColor>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QPoint>

#include <functional>

class TSaNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSaNumEdit(QWidget* parent = nullptr);

    // Settings.
    void setIntegerLength(int digits);      // default 9
    void setDecimalLength(int digits);      // default 3
    void setColor(const QColor& background); // background in every state
    QColor color() const { return m_color; }
    void setDisabledColor(const QColor& text); // text colour while disabled
    // Shortcut keys that belong to the window's menu: the cell lets them pass.
    void setReservedShortcuts(const QList<QKeySequence>& keys);

    // The cell as the program sees it.
    QString Text() const { return text(); }
    // Stores the text as typing would leave it; fires no change event and
    // keeps the selection state.
    void SetText(const QString& text);
    bool Enabled() const { return m_enabled; }
    // Setting the value it already has does nothing at all.
    void SetEnabled(bool enabled);
    bool Visible() const { return isVisibleTo(parentWidget()); }
    void SetVisible(bool visible);
    // Gives the cell the keyboard focus: OnExit of the control that had it,
    // then OnEnter, then the whole text selected, all before returning.
    // Throws platform::EInvalidOperation when the cell is hidden or disabled.
    void SetFocus();
    // Whether the cell holds the keyboard focus now.
    bool Focused() const;
    // Whether the whole (non-empty) text is selected.
    bool AllSelected() const { return m_allSelected && !text().isEmpty(); }

    // The window's handlers.
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(char& key)> OnKeyPress;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Qt's own setters and text() would skip the rules above (the digit
    // rules, the focus moves and OnExit): from outside, the cell offers
    // only its own calls.
    using QLineEdit::setText;
    using QLineEdit::text;
    using QWidget::setEnabled;
    using QWidget::setDisabled;
    using QWidget::setVisible;
    using QWidget::setHidden;
    using QWidget::show;
    using QWidget::hide;
    using QWidget::setFocus;

    void handleKey(QKeyEvent* e);
    void typeCharacter(char c);
    void deleteLast();
    void setAllSelected(bool selected);
    void showSelection();
    void followLineEdit();
    void showText(const QString& text);
    void applyColours();
    QString typed(QString text, char c) const;
    QString normalised(const QString& text) const;
    void enter();
    void leave();
    void moveFocusToWindow();

    int m_integerLength = 9;
    int m_decimalLength = 3;
    QColor m_color;
    QColor m_disabledColor = Qt::red;
    bool m_enabled = true;
    bool m_allSelected = false;
    bool m_focusHeld = false; // holds the focus as the window sees it
    bool m_dragging = false;
    bool m_updating = false;  // the cell itself changes the line edit's state
    QPoint m_pressPos;
    QList<QKeySequence> m_reserved;
};
