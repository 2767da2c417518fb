#pragma once
// The OCR calibration (F8): the capture's figures, then the screen detected
// again or a game scale the player types. Runs its dialogs on parent (UI
// thread), each of which may go with the window.

#include <functional>

#include "ui/control_window.h"

class QWidget;

// scanner may be null (no recognizer: an error box). show_scale puts the
// controller's new scale in the window, after each change.
void calibration_steps(QWidget* parent, ScannerControl* scanner, const std::function<void()>& show_scale);
