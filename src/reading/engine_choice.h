#pragma once
// Which OCR engine reads the tooltips: Windows OCR with the game's language
// when the system has it, else Tesseract with that language's data.

#include <functional>
#include <memory>

#include "base/game_language.h"
#include "reading/ocr_engine.h"
#include "reading/windows_ocr.h"

// The engines a recognizer may choose from, in the order it tries them.
struct OcrEngines {
    // Reports its own state through `initialized`.
    std::function<std::unique_ptr<WindowsOCR>()> windows;
    // Throws std::runtime_error with the reason when it cannot be set up.
    std::function<std::unique_ptr<OcrEngine>()> tesseract;
    // The language the engines read; it decides how a reading is cleaned.
    const GameLanguage* language = &english_language();

    // Windows OCR through the system, then Tesseract, both for English.
    static OcrEngines system();
    // The same for the game's language: Windows OCR's engine for its
    // `windows_tag`, Tesseract with its `tesseract` data (English when that
    // is not installed, with a "[WARNING]" naming the package).
    static OcrEngines system(const GameLanguage& language);
};

// The engine chosen, as the recognizer's fields tell it.
struct ChosenEngine {
    std::unique_ptr<OcrEngine> engine;
    WindowsOCR* windows = nullptr;  // set only when Windows OCR is the engine
    bool use_windows_ocr = false;
    bool use_tesseract = false;
    bool available() const { return engine != nullptr; }
    // The tag of the line that reports a failed read.
    const char* failure_tag() const { return use_tesseract ? "[ERROR] Tesseract OCR: " : "[ERROR] Windows OCR: "; }
};

// Windows OCR first, Tesseract only when it is not the engine, each saying
// on the console whether it loaded; never throws (no engine at worst).
ChosenEngine choose_engine(OcrEngines& engines);
