/*
 * Builds the sheet-name dialog: a large-font name box that selects all its text on focus, and OK
 * and Cancel buttons bound to accept and reject. The constructor connects textChanged before
 * FormCreate writes the prompt, so that first change already runs Edit1Change and enables OK.
 */
#include "main/createdlg.h"

#include "main/dialogkit.h"
#include "platform/look.h"
#include "platform/messages.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace {

// An edit box that selects its whole text whenever it takes the focus, so
// that the first character typed replaces what it held.
class SelectingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        selectAll();
    }
};

} // namespace

const QString Tcreatedlg::prompt = QStringLiteral("名前を入力しましょう");

Tcreatedlg::Tcreatedlg(QWidget* parent)
    : QDialog(parent)
{
    dialogkit::frame(this, "createdlg", QStringLiteral("成績表の名前を入力してください"), 298, 112);

    Bevel1 = dialogkit::bevel(this, "Bevel1", {8, 8, 281, 65});

    Edit1 = new SelectingEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, 24, 265, 33);
    Edit1->setFont(platform::font(QStringLiteral("ＭＳ Ｐゴシック"), 24));
    // Lifts QLineEdit's default length limit, so a name of any length is accepted.
    Edit1->setMaxLength(std::numeric_limits<int>::max());

    OKBtn = dialogkit::button(this, "OKBtn", QStringLiteral("OK"), {68, 80, 75, 25});
    OKBtn->setEnabled(false);
    CancelBtn = dialogkit::button(this, "CancelBtn", QStringLiteral("キャンセル"), {152, 80, 75, 25});
    CancelBtn->setFont(platform::font(QStringLiteral("ＭＳ ゴシック"), 13));
    dialogkit::okCancel(this, OKBtn, CancelBtn);
    // Tab moves from the name box to OK, then to Cancel.
    dialogkit::tabChain({Edit1, OKBtn, CancelBtn});
    Edit1->setFocus();

    connect(Edit1, &QLineEdit::textChanged, this, [this] { platform::guarded([this] { Edit1Change(); }); });
    FormCreate();
}

void Tcreatedlg::FormCreate()
{
    Edit1->setText(prompt);
}

void Tcreatedlg::Edit1Change()
{
    // Any text that is not empty enables OK, even the unchanged prompt; clearing the box disables
    // it.
    OKBtn->setEnabled(!Edit1->text().isEmpty());
}
