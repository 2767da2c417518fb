#pragma once
// The control window: status, counters, the game-mode choice, the start/stop
// and settings buttons, the hotkey legend, and the calibration, settings and
// update dialogs (each in a file of its own). Its event loop is the program's
// UI thread; calls from other threads are queued there in order.

#include <atomic>
#include <string>

#include <QColor>
#include <QPointer>

#include "ui/control_window.h"
#include "ui/style.h"

class QComboBox;
class QLabel;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;
class StatusDot;
class TallyCard;

class ScannerGUI : public ControlWindow {
public:
    // Construct after QApplication exists, on the UI thread.
    explicit ScannerGUI(ScannerControl* scanner = nullptr);
    ~ScannerGUI() override;
    ScannerGUI(const ScannerGUI&) = delete;
    ScannerGUI& operator=(const ScannerGUI&) = delete;

    QWidget* root() override { return root_; }
    void set_scanner(ScannerControl* scanner) override;
    void start_scanner() override;
    void stop_scanner() override;
    void show_calibration_dialog() override;
    void show_update_notification(const std::string& new_version) override;
    void update_stats(const std::string& item_name) override;
    void add_to_tally(const PriceInfo& info) override;
    void update_ocr_scale() override;
    void show_price_status(const PriceListStatus& status) override;
    void show_game_mode(GameMode mode) override;
    void run_until(const std::function<bool()>& done) override;
    void destroy() override;
    void run() override;

    // The button's action (UI thread): asks the controller, which answers
    // with start_scanner or stop_scanner; without one the window switches itself.
    void toggle_scanner();
    // The mode choice's action (UI thread): tells the controller, then shows
    // the mode it keeps; without one the window keeps the choice itself.
    void choose_game_mode(GameMode mode);
    // The settings button's action (UI thread): a modal dialog of the
    // controller's choices; OK hands them all to it, Cancel nothing. Without
    // a controller the window keeps them itself.
    void open_settings();
    // The About / Licences entry's action (UI thread): the libraries, their
    // versions and licences (ui/about.h).
    void open_about();

    // For inspection on the UI thread.
    bool is_running() const { return is_running_; }
    int items_scanned() const { return items_scanned_; }
    const std::string& last_item() const { return last_item_; }
    QLabel* status_label() const { return status_label_; }
    QLabel* items_value() const { return items_value_; }
    QLabel* last_value() const { return last_value_; }
    QLabel* ocr_value() const { return ocr_value_; }
    QLabel* prices_value() const { return prices_value_; }
    QPushButton* toggle_button() const { return toggle_button_; }
    QComboBox* mode_choice() const { return mode_choice_; }
    QPushButton* settings_button() const { return settings_button_; }
    QPushButton* about_button() const { return about_button_; }
    TallyCard* tally() const { return tally_; }
    GameMode shown_game_mode() const { return game_mode_; }
    QColor status_color() const;

    // The window's fixed size.
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 710;

    // Palette (ui/style.h, which the dialogs and the tally share).
    static constexpr const char* bg_dark = style::bg_dark;
    static constexpr const char* bg_card = style::bg_card;
    static constexpr const char* accent = style::accent;
    static constexpr const char* accent_hover = style::accent_hover;
    static constexpr const char* text_primary = style::text_primary;
    static constexpr const char* text_secondary = style::text_secondary;
    static constexpr const char* success = style::success;
    static constexpr const char* warning = style::warning;
    static constexpr const char* idle_grey = style::idle_grey;

private:
    // The layout, top to bottom; the parts with controls keep them.
    void build_layout();
    void build_status_card(QVBoxLayout* main);
    void build_controls(QVBoxLayout* main);
    void build_about_link(QVBoxLayout* main);
    void _show_running(bool running);
    void _update_ocr_scale_internal();
    void _show_game_mode(GameMode mode);
    // Buttons and the mode choice answer only once a controller is linked.
    void _enable_controls(bool enabled);
    void _calibration_steps();
    void _update_steps(const std::string& new_version);
    void set_button_colour(const char* background);
    // From any thread to the UI thread, in order (ui/ui_thread.h).
    template <class F>
    void queue(F&& work);

    std::atomic<ScannerControl*> scanner_;
    QObject* ui_ = nullptr;  // lives on the UI thread; queued work runs in its thread
    QPointer<QWidget> root_;

    bool is_running_ = false;
    int items_scanned_ = 0;
    std::string last_item_ = "None";
    GameMode game_mode_ = GameMode::regular;
    PlayerChoices own_choices_;  // without a controller; its game mode is game_mode_

    StatusDot* status_dot_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* items_value_ = nullptr;
    QLabel* last_value_ = nullptr;
    QLabel* ocr_value_ = nullptr;
    QLabel* prices_value_ = nullptr;
    QPushButton* toggle_button_ = nullptr;
    QComboBox* mode_choice_ = nullptr;
    QPushButton* settings_button_ = nullptr;
    QPushButton* about_button_ = nullptr;
    TallyCard* tally_ = nullptr;
};
