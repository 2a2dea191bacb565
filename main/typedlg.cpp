/*
 * Builds one type dialog for an operation. It draws a frame sized from the operation's look, OK
 * and Cancel, and a heading on the operation's colour. For each of the operation's types it adds a
 * picture badge and a radio captioned from that type's choice, stacked 48 pixels apart. The first
 * radio starts checked, and the tab order runs OK, Cancel, then the radios. selectedType reports
 * the number of the checked radio.
 */
#include "main/typedlg.h"

#include "layouts/pictures.h"
#include "main/dialogkit.h"
#include "platform/look.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TTypeDlg::TTypeDlg(problems::Operation operation, QWidget* parent)
    : QDialog(parent)
{
    layouts::registerPictures();
    const auto& look = dialogkit::look(operation);
    const int count = problems::info(operation).typeCount;
    dialogkit::frame(this, look.dialogName, QStringLiteral("タイプをきめましょう！"), 392, look.typeDialogHeight);

    // The frame holds a badge and a radio every 48 pixels.
    Bevel1 = dialogkit::bevel(this, "Bevel1", {8, 8, 289, 48 * count + 49});
    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("OK"), {308, 8, 75, 25});
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("キャンセル"), {308, 38, 75, 25});
    dialogkit::okCancel(this, OKBtn, CancelBtn);

    const QString pgothic = QStringLiteral("ＭＳ Ｐゴシック");
    Label1 = dialogkit::label(this, "Label1", look.heading, {16, 16, 177, 25}, platform::font(pgothic, 24));
    Label1->setAlignment(Qt::AlignCenter);
    dialogkit::paint(Label1, look.colour, platform::clWhite);

    const QFont radioFont = platform::font(pgothic, 19, true);
    for (int k = 1; k <= count; ++k) {
        const QByteArray imageName = "Image" + QByteArray::number(k);
        QLabel* badge = dialogkit::label(this, imageName.constData(), QString(), {16, 48 * k, 57, 17}, radioFont);
        // The badge picture is chosen by the look's name and k, as level-<name>-<k>.jpg in the
        // layouts resources.
        dialogkit::showPicture(badge, QStringLiteral(":/layouts/level-%1-%2.jpg").arg(QLatin1String(look.name)).arg(k));
        Image.append(badge);

        const QByteArray radioName = look.name + QByteArray::number(k);
        const dialogkit::TypeChoice& choice = dialogkit::typeChoice(problems::typeNumber(operation, k));
        radios.append(dialogkit::radio(this, radioName.constData(), QString::fromUtf8(choice.caption),
                                       {24, 48 * k + 24, choice.width, 17}, radioFont));
    }
    radios.first()->setChecked(true);

    QList<QWidget*> tabOrder{OKBtn, CancelBtn};
    for (QRadioButton* r : radios)
        tabOrder << r;
    dialogkit::tabChain(tabOrder);
    OKBtn->setFocus();
}

int TTypeDlg::selectedType() const
{
    for (int k = 1; k <= typeCount(); ++k)
        if (radio(k)->isChecked())
            return k;
    // Reached only when no radio is checked.
    return 1;
}
