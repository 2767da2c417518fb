#pragma once
// main() of the window test programs: a private Xvfb when there is no
// display, a scratch configuration folder (XDG_CONFIG_HOME), one
// QApplication, then every test.

int run_qt_tests(int argc, char** argv);
