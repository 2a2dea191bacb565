#include "main/dialogkit.h"

#include "platform/jpeg.h"
#include "platform/look.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>

#include <array>

namespace {

// Radio buttons of one parent form one group, and the keyboard treats the
// group as one stop: Tab and Shift+Tab reach only its checked radio, and the
// arrow keys check the previous or next radio of the group, wrapping, as a
// desktop dialog does.
class RadioGroupKeys : public QObject {
public:
    using QObject::QObject;

    static QList<QRadioButton*> group(QRadioButton* radio)
    {
        QList<QRadioButton*> radios;
        for (QObject* child : radio->parent()->children())
            if (auto* r = qobject_cast<QRadioButton*>(child); r && r->isEnabled() && !r->isHidden())
                radios << r;
        return radios;
    }

    static void followChecked(QRadioButton* radio, bool checked)
    {
        // Only the checked radio is a tab stop; the others take the focus by mouse.
        radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        // A group that holds its window's focus keeps it on its checked
        // radio, also when the program checks another one.
        if (!checked && radio->window()->focusWidget() == radio)
            focusChecked(radio);
    }

    // Gives the focus to the checked radio of the radio's group.
    static void focusChecked(QRadioButton* radio)
    {
        for (QRadioButton* other : group(radio))
            if (other->isChecked())
                other->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* radio = static_cast<QRadioButton*>(watched);
        int step = 0;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Down:
        case Qt::Key_Right: step = 1; break;
        default: return false;
        }
        const QList<QRadioButton*> radios = group(radio);
        const qsizetype at = radios.indexOf(radio);
        if (at < 0 || radios.size() < 2)
            return true;
        QRadioButton* target = radios[(at + step + radios.size()) % radios.size()];
        target->setChecked(true);
        target->setFocus(Qt::OtherFocusReason);
        return true;
    }
};

// A radio button that a click anywhere in its rectangle checks, as on a
// desktop dialog (Qt's own takes only a click on the dot or the caption). A
// press released outside it checks nothing, and the focus that the press gave
// it goes back to the checked radio of its group.
class Radio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QRadioButton::mouseReleaseEvent(event);
        if (hasFocus() && !isChecked())
            RadioGroupKeys::focusChecked(this);
    }
};

} // namespace

namespace dialogkit {

namespace {

// A control of type W with its name, placed at a pixel position of its parent.
template <class W>
W* place(W* w, const char* name, const QRect& geometry)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

} // namespace

void frame(QDialog* dialog, const char* name, const QString& caption, int width, int height)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(width, height);
    dialog->setFont(platform::font(QStringLiteral("ＭＳ Ｐゴシック"), 12));
}

QFrame* bevel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* f = place(new QFrame(parent), name, geometry);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    return place(new QPushButton(caption, parent), name, geometry);
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                    const QFont& font)
{
    auto* r = place(new Radio(caption, parent), name, geometry);
    r->setFont(font);
    static RadioGroupKeys* keys = new RadioGroupKeys(qApp);
    r->installEventFilter(keys);
    RadioGroupKeys::followChecked(r, false);
    QObject::connect(r, &QRadioButton::toggled, r, [r](bool checked) { RadioGroupKeys::followChecked(r, checked); });
    return r;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
              const QFont& font)
{
    auto* l = place(new QLabel(caption, parent), name, geometry);
    l->setFont(font);
    l->setFocusPolicy(Qt::NoFocus);
    return l;
}

void okCancel(QDialog* dialog, QPushButton* ok, QPushButton* cancel)
{
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

void paint(QWidget* w, const QColor& background, const QColor& text)
{
    // Buttons fill with their button role and draw their text with the
    // window text role; labels and windows use the window roles.
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, w->backgroundRole(), background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, w->foregroundRole(), text);
    }
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void tabChain(const QList<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void showPicture(QLabel* label, const QString& path)
{
    try {
        label->setPixmap(QPixmap::fromImage(platform::loadJpeg(path)));
    } catch (...) {
        label->clear();
    }
}

const OperationLook& look(problems::Operation op)
{
    static const OperationLook looks[] = {
        {"tasu", "tasuDlg", QStringLiteral("たし算（７タイプ）"), QColor(0, 0, 255), "た　さ　れ　る　数", "た　す　数", 397},
        {"hiku", "hikudlg", QStringLiteral("ひき算（５タイプ）"), QColor(0, 128, 0), "ひ　か　れ　る　数", "ひ　く　数", 303},
        {"kake", "kakedlg", QStringLiteral("かけ算（４タイプ）"), QColor(255, 0, 0), "か　け　ら　れ　る　数", "か　け　る　数",
         256},
    };
    return looks[static_cast<std::size_t>(op)];
}

const TypeChoice& typeChoice(int typeNumber)
{
    static constexpr std::array<TypeChoice, problems::typeCount> choices{{
        {"１けた＋１けた", 153},
        {"１□＋１けた", 153},
        {"２けた＋１けた", 153},
        {"１□＋１□", 153},
        {"２けた＋２けた＝２けた", 225},
        {"２けた＋２けた＝３けた", 217},
        {"たし算なら何でもこい！", 241},
        {"１□－１けた", 153},
        {"２けた－１けた", 153},
        {"２けた－１□", 153},
        {"２けた－２けた", 153},
        {"ひき算なら何でもこい！", 233},
        {"九九", 153},
        {"１□×１けた", 153},
        {"２けた×１けた", 153},
        {"かけ算なら何でもこい！", 209},
    }};
    return choices.at(static_cast<std::size_t>(typeNumber));
}

} // namespace dialogkit
