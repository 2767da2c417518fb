#pragma once
// The question a newer version brings: Yes opens the download page in the
// browser. Modal on parent (UI thread).

#include <string>

class QWidget;

void update_prompt(QWidget* parent, const std::string& new_version);
