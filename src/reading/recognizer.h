#pragma once
// The recognizer as the controller uses it.

#include <optional>
#include <string>

class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual std::optional<std::string> recognize_item_at_position(int x, int y) = 0;
    virtual void detect_screen_resolution() = 0;
    virtual double get_game_scale() const = 0;
    virtual void set_game_scale(double scale) = 0;
    virtual int get_screen_width() const = 0;
    virtual int get_screen_height() const = 0;
};
