#pragma once
// Stands in for Windows.Media.Ocr, which does not run here: answers with
// fixed lines (or fails) and keeps the PNG files it was handed.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

struct FakeSystemOcr : platform::SystemOcr {
    std::vector<std::string> lines;
    std::string failure;
    std::vector<std::vector<unsigned char>>* seen = nullptr;
    std::vector<std::string> read_lines(const std::vector<unsigned char>& png) override {
        if (seen) seen->push_back(png);
        if (!failure.empty()) throw std::runtime_error(failure);
        return lines;
    }
};
