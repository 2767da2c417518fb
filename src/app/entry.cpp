/*
 * Checks for administrator rights, lets the controller build the window during its own
 * construction, then hands the controller to the window as its scanner. Each is given a raw
 * pointer to the other, so the order of set-up and release matters here.
 */
#include "app/entry.h"

#include <string>
#include <utility>

#include "app/controller.h"
#include "base/console.h"

int run_brimlook(const std::function<std::unique_ptr<ControlWindow>()>& make_control_window, BrimlookParts parts,
                 const std::function<bool()>& is_administrator) {
    const std::string rule(50, '=');
    console::line(rule);
    console::line("Brimlook v1.0");
    console::line("Passive Item Price Scanner for Escape from Tarkov");
    console::line(rule);
    console::line("");

    bool admin = false;
    // A check that throws counts as not being administrator: the warning is printed and the start
    // goes on.
    try {
        admin = is_administrator();
    } catch (...) {
        admin = false;
    }
    if (!admin) {
        console::line("WARNING: Not running as Administrator.");
        console::line("Scanner may not work properly over Tarkov.");
        console::line("Tip: Run as Administrator for best results.\n");
    }

    // Declared before the controller so that it is destroyed after it, even when run() throws.
    std::unique_ptr<ControlWindow> gui;
    auto controller = std::make_unique<Brimlook>(
        [&] {
            gui = make_control_window();
            return gui.get();
        },
        std::move(parts));
    gui->set_scanner(controller.get());
    gui->update_ocr_scale();
    gui->run();

    // The window is gone: the program ends the same way as with F10.
    controller->end_after_window_closed();

    // Reached only when end_process returns (tests).
    gui->set_scanner(nullptr);
    controller.reset();
    return 0;
}
