/*
 * Sets up factories for two OCR engines and picks the first that works. system() only stores the
 * factories; an engine is built when choose_engine calls one. Failures there become console lines,
 * and the caller sees them as a null engine.
 */
#include "reading/engine_choice.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "reading/tesseract_ocr.h"

OcrEngines OcrEngines::system() { return system(english_language()); }

OcrEngines OcrEngines::system(const GameLanguage& language) {
    OcrEngines engines;
    // Only the address is kept, so the language must outlive this object.
    engines.language = &language;
    // The lambdas capture their own string copies, as they run after this function returns.
    const std::string tag(language.windows_tag);
    engines.windows = [tag] { return std::make_unique<WindowsOCR>(WindowsOCR::Opener{}, tag); };
    const std::string data(language.tesseract);
    const bool by_script = language.by_script;
    engines.tesseract = [data, by_script]() -> std::unique_ptr<OcrEngine> {
        return std::make_unique<TesseractOCR>(data, by_script);
    };
    return engines;
}

ChosenEngine choose_engine(OcrEngines& engines) {
    ChosenEngine chosen;
    if (engines.windows) {
        try {
            std::unique_ptr<WindowsOCR> windows = engines.windows();
            if (windows && windows->initialized) {
                // Taken before the move empties the local pointer; valid only while the engine it
                // points to lives.
                chosen.windows = windows.get();
                chosen.engine = std::move(windows);
                chosen.use_windows_ocr = true;
                console::line("[INFO] Windows OCR loaded");
            } else {
                console::line("[WARNING] Windows OCR could not be initialized");
            }
        } catch (const std::exception& e) {
            console::line(std::string("[INFO] Windows OCR not available: ") + e.what());
        }
    }
    if (chosen.use_windows_ocr) return chosen;
    try {
        if (!engines.tesseract) throw std::runtime_error("no Tesseract engine in this build");
        chosen.engine = engines.tesseract();
        // A null result joins the exceptions in the handler below, which leaves engine null and
        // available() false.
        if (!chosen.engine) throw std::runtime_error("no engine was made");
        chosen.use_tesseract = true;
        console::line("[INFO] Tesseract OCR is being used");
    } catch (const std::exception& e) {
        console::line(std::string("[WARNING] Tesseract OCR not available: ") + e.what());
        chosen.engine.reset();
        chosen.use_tesseract = false;
    }
    return chosen;
}
