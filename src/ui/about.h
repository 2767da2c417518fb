#pragma once
// The About / Licences dialog: the program's version and every library it is
// built on, with its version, its licence and the file of the licence text
// in the folder "licenses" beside the program.

#include <string>
#include <vector>

class QDialog;
class QWidget;

struct LibraryNotice {
    std::string name;
    std::string version;
    std::string licence;
    std::string file;  // in the folder "licenses"
};

// The libraries of this build, in the dialog's order.
const std::vector<LibraryNotice>& library_notices();

// The folder of the licence texts beside the program's executable.
std::string licences_folder();

// A modal dialog on parent, made on the heap (UI thread); the caller runs it.
QDialog* make_about_dialog(QWidget* parent);
