#pragma once
// Reading by script (Korean, Japanese): English reads the image, the
// language's data reads again where English was unsure, and the two sets of
// words become one text. Given both, Tesseract keeps per word the reading
// it is surer of, and English is often surer of Latin junk for a Hangul
// word ("BSS" for 골동품) than the language's own data of the right one.
// Pure functions on the engines' words.

#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

namespace script_merge {

// A word as an engine read it, in image pixels.
struct Word {
    std::string text;
    cv::Rect box;
    float confidence = 0;
    bool blank_before = false;  // as the engine that read it spaced it
    int source = 0, index = 0;  // which engine, its place in that engine's words
};

// Words in reading order: lines by height, each from the left; a space
// where the engine that read both put one, between the engines' words where
// they do not touch.
std::string joined(std::vector<Word> words);

// Where the language's data reads again: each stretch of a line's words
// English was unsure of, between two it was sure of, padded and kept inside
// the image (the language's data takes about twice as long a stretch); the
// whole image when English read nothing; none when it was sure of every word.
std::vector<cv::Rect> unsure_stretches(const std::vector<Word>& english, cv::Size image);

// The text of English's words and the language's words read in the unsure
// stretches: the language's words of its own script stand unless English was
// much surer there, English's words elsewhere, and the language's other
// words where English saw nothing.
std::string merged(std::vector<Word> english, std::vector<Word> read);

}  // namespace script_merge
