#pragma once
// main() of the window test programs: a private Xvfb when there is no
// display, one QApplication, then every test.

int run_qt_tests(int argc, char** argv);
