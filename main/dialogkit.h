#pragma once
// Building blocks shared by the dialogs of the drill: the fixed dialog frame,
// controls placed at pixel positions of the client area, the tab chain, and
// how the three operations and their problem types look in the windows.

#include "problems/operations.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace dialogkit {

// A dialog with a fixed client area, a dialog border with only a close box,
// its name, its caption and the general font "ＭＳ Ｐゴシック" 12.
void frame(QDialog* dialog, const char* name, const QString& caption, int width, int height);

// A lowered frame around a group of controls; it takes no part in the tab chain.
QFrame* bevel(QWidget* parent, const char* name, const QRect& geometry);

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& geometry);
QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                    const QFont& font);
// A label of fixed size that never takes the focus.
QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
              const QFont& font);

// The usual OK and Cancel pair: OK is the default button and closes with
// the result OK; Cancel closes with any other result, as Esc and the close
// box do.
void okCancel(QDialog* dialog, QPushButton* ok, QPushButton* cancel);

// Fills the widget with `background` and draws its text in `text`.
void paint(QWidget* w, const QColor& background, const QColor& text);

// Tab order as listed.
void tabChain(const QList<QWidget*>& widgets);

// Loads a picture of the layouts; a picture that is missing or unreadable
// leaves the label empty.
void showPicture(QLabel* label, const QString& path);

// How an operation looks in the windows; its sign and number of types are
// in problems/operations.h.
struct OperationLook {
    const char* name;        // radio of the operation dialog, stem of the type radios
                             // and of the badge pictures ":/layouts/level-<name>-k.jpg"
    const char* dialogName;  // its type dialog
    QString heading;         // "たし算（７タイプ）" ...
    QColor colour;           // blue, green, red
    const char* topCaption;  // the main window's axis caption over the top numbers
    const char* sideCaption; // and beside the left numbers
    int typeDialogHeight;    // client height of its type dialog
};
const OperationLook& look(problems::Operation op);

// A problem type's radio in its type dialog, by type number.
struct TypeChoice {
    const char* caption;
    int width;
};
const TypeChoice& typeChoice(int typeNumber);

} // namespace dialogkit
