#include "platform/sanumedit.h"

#include "platform/exceptions.h"
#include "platform/keycodes.h"
#include "platform/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QValidator>

#include <utility>

namespace {

namespace vk = platform::vk;
namespace ascii = platform::ascii;

// Accepts exactly the texts that typing can leave in the cell, so that a
// paste from the context menu or the keyboard cannot bring in anything else.
class TypableValidator : public QValidator {
public:
    TypableValidator(std::function<bool(const QString&)> typable, QObject* parent)
        : QValidator(parent), m_typable(std::move(typable))
    {
    }
    State validate(QString& input, int&) const override
    {
        return m_typable(input) ? Acceptable : Invalid;
    }

private:
    std::function<bool(const QString&)> m_typable;
};

struct KeyCode {
    int qtKey;
    int vk;
};

// Keys whose virtual-key code is not their Qt code.
constexpr KeyCode namedKeys[] = {
    {Qt::Key_Backspace, vk::backspace}, {Qt::Key_Tab, 9},           {Qt::Key_Backtab, 9},
    {Qt::Key_Return, vk::enter},        {Qt::Key_Enter, vk::enter}, {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},              {Qt::Key_Alt, 18},          {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},             {Qt::Key_Escape, 27},       {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},               {Qt::Key_PageDown, 34},     {Qt::Key_End, vk::end},
    {Qt::Key_Home, vk::home},           {Qt::Key_Left, vk::left},   {Qt::Key_Up, vk::up},
    {Qt::Key_Right, vk::right},         {Qt::Key_Down, vk::down},   {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},               {Qt::Key_Delete, vk::del},  {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},                 {Qt::Key_NumLock, 144},     {Qt::Key_ScrollLock, 145},
};

// Keys of the numeric keypad: VK_NUMPAD0.. and the operator keys.
constexpr KeyCode keypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},   {Qt::Key_Comma, 110}, {Qt::Key_Slash, 111},
};

// Punctuation keys of a US keyboard, unshifted and shifted, and their codes.
constexpr char punctuation[] = "`-=[]\\;',./";
constexpr char punctuationShifted[] = "~_+{}|:\"<>?";
constexpr int punctuationCodes[] = {192, 189, 187, 219, 221, 220, 186, 222, 188, 190, 191};
constexpr char digitsShifted[] = ")!@#$%^&*(";

int lookUp(const KeyCode* begin, const KeyCode* end, int key)
{
    for (const KeyCode* k = begin; k != end; ++k)
        if (k->qtKey == key)
            return k->vk;
    return 0;
}

bool isPrintableLatin1(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}

// The 8-bit character that a key types, 0 for a key that types none.
char typedCharacter(const QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ascii::enter;
    case Qt::Key_Backspace:
        return ascii::backspace;
    case Qt::Key_Escape:
        return ascii::escape;
    default:
        break;
    }
    const QString text = e->text();
    if (text.size() == 1 && isPrintableLatin1(text.at(0).unicode()))
        return char(text.at(0).unicode());
    return 0;
}

// The virtual-key code of a key (platform/keycodes.h), 0 for a key without one.
int virtualKey(const QKeyEvent* e)
{
    const int key = e->key();
    if (e->modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 96 + (key - Qt::Key_0);
        if (int code = lookUp(std::begin(keypadKeys), std::end(keypadKeys), key))
            return code;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    if (int code = lookUp(std::begin(namedKeys), std::end(namedKeys), key))
        return code;
    if (key > 0 && key < 0x80) {
        for (int i = 0; digitsShifted[i]; ++i)
            if (digitsShifted[i] == key)
                return '0' + i;
        for (int i = 0; punctuation[i]; ++i)
            if (punctuation[i] == key || punctuationShifted[i] == key)
                return punctuationCodes[i];
    }
    return 0;
}

bool isCaretKey(int code)
{
    return code == vk::end || code == vk::home || code == vk::left || code == vk::up || code == vk::right
        || code == vk::down;
}

} // namespace

TSaNumEdit::TSaNumEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    setValidator(new TypableValidator(
        [this](const QString& text) { return normalised(text) == text; }, this));
    m_color = palette().color(QPalette::Active, QPalette::Base);
    applyColours();

    // The context menu edits through the line edit itself; keep the
    // all-or-nothing selection and the caret at the end after it.
    connect(this, &QLineEdit::selectionChanged, this, &TSaNumEdit::followLineEdit);
    connect(this, &QLineEdit::cursorPositionChanged, this, &TSaNumEdit::followLineEdit);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_updating) {
            m_allSelected = false; // a paste, a cut or an undo replaced the text
            showSelection();
        }
    });
}

void TSaNumEdit::setIntegerLength(int digits)
{
    m_integerLength = qMax(1, digits);
}

void TSaNumEdit::setDecimalLength(int digits)
{
    m_decimalLength = qMax(0, digits);
}

void TSaNumEdit::setColor(const QColor& background)
{
    m_color = background;
    applyColours();
}

void TSaNumEdit::setDisabledColor(const QColor& text)
{
    m_disabledColor = text;
    applyColours();
}

void TSaNumEdit::setReservedShortcuts(const QList<QKeySequence>& keys)
{
    m_reserved = keys;
}

void TSaNumEdit::applyColours()
{
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, m_color);
    p.setColor(QPalette::Disabled, QPalette::Text, m_disabledColor);
    setPalette(p);
}

void TSaNumEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // A palette set by the window keeps the red text of a disabled cell.
    if (e->type() == QEvent::PaletteChange
        && palette().color(QPalette::Disabled, QPalette::Text) != m_disabledColor) {
        QPalette p = palette();
        p.setColor(QPalette::Disabled, QPalette::Text, m_disabledColor);
        setPalette(p);
    }
}

// ---- text -------------------------------------------------------------

QString TSaNumEdit::typed(QString text, char c) const
{
    const qsizetype point = text.indexOf(u'.');
    if (c >= '0' && c <= '9') {
        if (point >= 0) {
            if (text.size() - point - 1 < m_decimalLength)
                text += QChar(c);
        } else if (text == QStringLiteral("0")) {
            text = QString(QChar(c));
        } else if (text.size() < m_integerLength) {
            text += QChar(c);
        }
    } else if (c == '.') {
        if (text.isEmpty())
            text = QStringLiteral("0.");
        else if (point < 0)
            text += u'.';
    }
    return text;
}

QString TSaNumEdit::normalised(const QString& text) const
{
    QString result;
    for (QChar ch : text)
        if (ch.unicode() < 0x80)
            result = typed(result, char(ch.unicode()));
    return result;
}

void TSaNumEdit::showText(const QString& text)
{
    if (text != QLineEdit::text()) {
        const QScopedValueRollback<bool> updating(m_updating, true);
        const QSignalBlocker blocker(this);
        setText(text);
    }
    showSelection();
}

void TSaNumEdit::SetText(const QString& text)
{
    showText(normalised(text));
}

void TSaNumEdit::typeCharacter(char c)
{
    const bool edits = (c >= '0' && c <= '9') || c == '.';
    if (!edits)
        return; // refused without a sound
    QString text = m_allSelected ? QString() : QLineEdit::text();
    m_allSelected = false;
    showText(typed(text, c));
}

void TSaNumEdit::deleteLast()
{
    QString text = QLineEdit::text();
    if (m_allSelected)
        text.clear();
    else
        text.chop(1);
    m_allSelected = false;
    showText(text);
}

// ---- selection ---------------------------------------------------------

void TSaNumEdit::setAllSelected(bool selected)
{
    m_allSelected = selected;
    showSelection();
}

void TSaNumEdit::showSelection()
{
    const QScopedValueRollback<bool> updating(m_updating, true);
    const QSignalBlocker blocker(this);
    const qsizetype length = QLineEdit::text().size();
    // An empty cell has nothing to select, and a disabled (solved) cell is
    // drawn without a selection whatever a key left behind in it.
    if (length == 0 || !m_enabled)
        m_allSelected = false;
    if (m_allSelected)
        setSelection(0, int(length)); // leaves the caret at the end
    else {
        deselect();
        setCursorPosition(int(length));
    }
}

void TSaNumEdit::followLineEdit()
{
    if (m_updating)
        return;
    // Select All of the context menu selects the whole text; any other
    // change of the line edit's own (it drops the selection of an unfocused
    // edit when the window is activated) gives way to the cell's state.
    if (hasSelectedText())
        m_allSelected = true;
    showSelection();
}

// ---- keys --------------------------------------------------------------

void TSaNumEdit::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    // Tab and Shift+Tab belong to the window's focus chain, also when no
    // other cell can take the focus; the cell's hooks never see them.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return;
    // An error that escapes a handler ends this key's handling here.
    platform::guarded([&] { handleKey(e); });
}

void TSaNumEdit::handleKey(QKeyEvent* e)
{
    int code = virtualKey(e);
    if (code != 0 && OnKeyDown) {
        OnKeyDown(code, e->modifiers());
        if (code == 0)
            return;
    }

    if (char c = typedCharacter(e)) {
        if (OnKeyPress) {
            OnKeyPress(c);
            if (c == 0)
                return;
        }
        if (c == ascii::backspace)
            deleteLast();
        else
            typeCharacter(c); // Enter and refused characters do nothing
        return;
    }

    if (code == vk::del) {
        deleteLast();
    } else if (isCaretKey(code)) {
        // The caret stays at the end: a bare caret key drops the selection,
        // Shift with Left, Right or Home selects the whole text,
        // and any other combination does nothing.
        const Qt::KeyboardModifiers mods = e->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::NoModifier)
            setAllSelected(false);
        else if (mods == Qt::ShiftModifier && (code == vk::left || code == vk::right || code == vk::home))
            setAllSelected(true);
    } else if (e->matches(QKeySequence::Copy)) {
        copy();
    } else if (e->matches(QKeySequence::Cut)) {
        cut(); // only a whole selected text can be cut; the validator keeps the rest
    } else if (e->matches(QKeySequence::Paste)) {
        paste();
    }
}

bool TSaNumEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // A shortcut of the window's menu is left unaccepted, so the menu gets it.
        const auto* ke = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(ke->keyCombination());
        for (const QKeySequence& key : std::as_const(m_reserved)) {
            if (key.matches(pressed) == QKeySequence::ExactMatch) {
                e->ignore();
                return false;
            }
        }
    } else if (e->type() == QEvent::InputMethod || e->type() == QEvent::DragEnter
               || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
        e->ignore(); // no input-method composition and no dropped text
        return true;
    }
    return QLineEdit::event(e);
}

// ---- focus -------------------------------------------------------------

void TSaNumEdit::enter()
{
    // A cell that never saw its own focus-out (the window was inactive)
    // gives up the focus first, as the window sees it.
    for (TSaNumEdit* other : window()->findChildren<TSaNumEdit*>())
        if (other != this && other->m_focusHeld && other->window() == window())
            other->leave();
    m_focusHeld = true;
    if (OnEnter)
        platform::guarded(OnEnter);
    if (m_focusHeld) // OnEnter may have sent the focus on
        setAllSelected(true);
}

void TSaNumEdit::leave()
{
    if (!m_focusHeld)
        return;
    m_focusHeld = false;
    m_dragging = false;
    setAllSelected(false);
    if (OnExit)
        platform::guarded(OnExit);
}

void TSaNumEdit::focusInEvent(QFocusEvent* e)
{
    {
        const QScopedValueRollback<bool> updating(m_updating, true);
        QLineEdit::focusInEvent(e);
    }
    // Regaining the window's activation, or closing a popup menu, gives the
    // focus back to the cell that held it: no OnEnter then.
    if (!m_focusHeld)
        enter();
    else
        showSelection();
}

void TSaNumEdit::focusOutEvent(QFocusEvent* e)
{
    {
        const QScopedValueRollback<bool> updating(m_updating, true);
        QLineEdit::focusOutEvent(e);
    }
    const Qt::FocusReason reason = e->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        showSelection();
    else
        leave();
}

void TSaNumEdit::moveFocusToWindow()
{
    QWidget* w = window();
    if (w == this)
        return;
    // The window itself takes the focus (also with Qt::NoFocus), so the
    // toolkit does not hand it to the next cell; the focus-out runs OnExit.
    // In an inactive window the move is only recorded, and OnExit runs here.
    if (hasFocus() || w->focusWidget() == this)
        w->setFocus(Qt::OtherFocusReason);
    leave();
}

void TSaNumEdit::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled && (m_focusHeld || hasFocus()))
        moveFocusToWindow();
    QWidget::setEnabled(m_enabled); // OnExit may have changed it once more
    if (!m_enabled)
        showSelection();
}

void TSaNumEdit::SetVisible(bool visible)
{
    if (!visible && isVisibleTo(parentWidget()) && (m_focusHeld || hasFocus()))
        moveFocusToWindow();
    setVisible(visible);
}

void TSaNumEdit::SetFocus()
{
    if (!m_enabled || !isEnabled() || !isVisible())
        throw platform::EInvalidOperation::cannotFocus();
    QWidget* w = window();
    if (hasFocus() || (m_focusHeld && w->focusWidget() == this))
        return;
    if (!w->isActiveWindow()) {
        // Qt only records the focus widget of an inactive window; the window
        // still sees the move at once.
        if (auto* previous = qobject_cast<TSaNumEdit*>(w->focusWidget()))
            previous->leave();
        setFocus(Qt::OtherFocusReason);
        if (!m_focusHeld)
            enter();
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

bool TSaNumEdit::Focused() const
{
    return hasFocus();
}

// ---- mouse -------------------------------------------------------------

void TSaNumEdit::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pressPos = e->position().toPoint();
    setAllSelected(false); // a click drops the selection
}

void TSaNumEdit::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (m_dragging && (e->buttons() & Qt::LeftButton)
        && (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        setAllSelected(true);
}

void TSaNumEdit::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        m_dragging = false;
}

void TSaNumEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        setAllSelected(true);
}
