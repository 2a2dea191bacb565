#include "main/dialogkit.h"

#include "platform/jpeg.h"
#include "platform/look.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace dialogkit {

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
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                    const QFont& font)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(name));
    r->setGeometry(geometry);
    r->setFont(font);
    return r;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
              const QFont& font)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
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

void tabChain(std::initializer_list<QWidget*> widgets)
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

const OperationLook& look(Operation op)
{
    static const OperationLook looks[] = {
        {"tasu", "tasuDlg", QStringLiteral("たし算（７タイプ）"), QColor(0, 0, 255)},
        {"hiku", "hikudlg", QStringLiteral("ひき算（５タイプ）"), QColor(0, 128, 0)},
        {"kake", "kakedlg", QStringLiteral("かけ算（４タイプ）"), QColor(255, 0, 0)},
    };
    return looks[op];
}

} // namespace dialogkit
