#pragma once
// Building blocks shared by the dialogs of the drill: the fixed dialog frame,
// controls placed at pixel positions of the client area, the tab chain and
// the colours of the three operations.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <initializer_list>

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
void tabChain(std::initializer_list<QWidget*> widgets);

// Loads a picture of the layouts; a picture that is missing or unreadable
// leaves the label empty.
void showPicture(QLabel* label, const QString& path);

// The operations of the drill, in the order of the operation dialog's radios.
enum Operation { Addition = 0, Subtraction = 1, Multiplication = 2 };
struct OperationLook {
    const char* name;        // radio of the operation dialog, stem of the type radios
                             // and of the badge pictures ":/layouts/level-<name>-k.jpg"
    const char* dialogName;  // its type dialog
    QString heading;         // "たし算（７タイプ）" ...
    QColor colour;           // blue, green, red
};
const OperationLook& look(Operation op);

} // namespace dialogkit
