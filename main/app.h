#pragma once
// The program's windows: the main window and its dialogs, created once each
// in a fixed order and living until the program ends.

#include <memory>

class TForm1;

class App {
public:
    // Creates the twelve windows. Throws platform::EMediaError when a sound
    // file cannot be opened; then no window has been shown.
    App();
    ~App();

    TForm1* Form1() const { return m_form1.get(); }

private:
    std::unique_ptr<TForm1> m_form1;
};

// The whole program: creates the windows, shows the main window and runs the
// event loop until it is closed. A sound file that cannot be opened ends the
// program after the application error box.
int runProgram();
