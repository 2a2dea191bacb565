/*
 * Builds the fixed-size About box entirely in its constructor: a sunken panel holding the emblem,
 * the product name, the version and a wrapped comment, with an OK button below it that accepts the
 * dialog.
 */
#include "main/aboutbox.h"

#include "layouts/pictures.h"
#include "main/dialogkit.h"
#include "platform/look.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// A label at (left, top) as large as its text.
QLabel* autoSized(QWidget* parent, const char* name, const QString& caption, int left, int top, const QFont& font)
{
    // The label is created with zero size; adjustSize then grows it to fit its caption and font,
    // so only its top-left corner is fixed.
    QLabel* l = dialogkit::label(parent, name, caption, {left, top, 0, 0}, font);
    l->adjustSize();
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    // This runs before showPicture, so the emblem resource can be read below.
    layouts::registerPictures();
    dialogkit::frame(this, "AboutBox", QStringLiteral("バージョン情報"), 298, 213);
    const QString pgothic = QStringLiteral("ＭＳ Ｐゴシック");

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 161);
    // Lowered outside, raised inside.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    ProgramIcon = dialogkit::label(Panel1, "ProgramIcon", QString(), {8, 8, 57, 57}, font());
    // Stretches the loaded picture to fill the 57 by 57 label.
    ProgramIcon->setScaledContents(true);
    dialogkit::showPicture(ProgramIcon, QStringLiteral(":/layouts/emblem.jpg"));

    ProductName = autoSized(Panel1, "ProductName", QStringLiteral("ルミナード"), 88, 32,
                            platform::font(pgothic, 19, true, true));
    platform::setTextColour(ProductName, platform::clMaroon);
    Version = autoSized(Panel1, "Version", QStringLiteral("Version 1.00"), 184, 56, platform::font(pgothic, 16));

    Comments = dialogkit::label(Panel1, "Comments",
                                QStringLiteral("　たし算、ひき算、かけ算の全１６種類、パターン数無限大？のルミナード"),
                                {8, 120, 265, 33}, platform::font(QStringLiteral("ＭＳ ゴシック"), 12));
    Comments->setWordWrap(true);
    // The wrapped text starts at the top left of its 265 by 33 box.
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OKButton = dialogkit::button(this, "OKButton", QStringLiteral("OK"), {111, 180, 75, 25});
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // OK holds the first focus and, as the default button, also takes Enter.
    OKButton->setFocus();
}
