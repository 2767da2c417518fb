#include "reading/script_merge.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace script_merge {

namespace {

// A character of a script other than Latin, or one only such scripts use
// (the kana's "ー"): a word the English data cannot have read.
bool has_own_script(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0x80) continue;
        UScriptCode scripts[16];
        UErrorCode error = U_ZERO_ERROR;
        const int n = uscript_getScriptExtensions(c, scripts, 16, &error);
        for (int k = 0; U_SUCCESS(error) && k < n; ++k)
            if (scripts[k] != USCRIPT_LATIN && scripts[k] != USCRIPT_COMMON && scripts[k] != USCRIPT_INHERITED)
                return true;
    }
    return false;
}

// Hangul's letters on their own (U+3130-318F): no name has one, but the
// Korean data reads a Latin capital's stroke as one.
bool only_jamo(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0x3130 || c > 0x318f) return false;
    }
    return true;
}

// Digits and marks the language's data reads as well as English does, short
// enough not to be a Latin word it took for digits.
bool attachable(const std::string& text) {
    if (text.size() > 5) return false;
    for (const char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

int shared_width(const cv::Rect& a, const cv::Rect& b) {
    const bool same_line = a.y < b.y + b.height && b.y < a.y + a.height;
    return same_line ? std::max(0, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x)) : 0;
}

bool overlapping(const cv::Rect& a, const cv::Rect& b) {
    const int shared = shared_width(a, b);
    return 2 * shared > std::min(a.width, b.width);
}

// The language's words of its own script, as written: the pieces read
// without a blank between them, with the digits and marks among them
// ("13.5인치", "(검은색)"), as one; its other words apart.
void split_by_script(std::vector<Word>& read, std::vector<Word>& own, std::vector<Word>& other) {
    bool in_run = false;  // the last piece read is in own.back()
    for (std::size_t i = 0; i < read.size(); ++i) {
        Word& w = read[i];
        if (only_jamo(w.text)) {
            in_run = false;
            continue;
        }
        const bool script = has_own_script(w.text);
        const bool attached = in_run && !w.blank_before && w.confidence >= 50;
        if (!script && !(attached && attachable(w.text))) {
            // Digits before the script's piece that follows without a blank.
            const bool leads = i + 1 < read.size() && attachable(w.text) && w.confidence >= 50 &&
                               !read[i + 1].blank_before && has_own_script(read[i + 1].text) &&
                               !only_jamo(read[i + 1].text);
            if (leads) {
                own.push_back(std::move(w));
                in_run = true;
            } else {
                other.push_back(std::move(w));
                in_run = false;
            }
            continue;
        }
        if (attached) {
            Word& run = own.back();
            const float before = static_cast<float>(run.text.size()), added = static_cast<float>(w.text.size());
            run.confidence = (run.confidence * before + w.confidence * added) / (before + added);
            run.text += w.text;
            run.box |= w.box;
            run.index = w.index;
        } else {
            own.push_back(std::move(w));
        }
        in_run = true;
    }
}

// An English word as English reads its own: sure, and of the letters,
// digits and marks of item names.
bool trusted(const Word& w) {
    if (w.confidence < 80) return false;
    for (const char c : w.text) {
        const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               std::string_view(".,-()\"'/#&+:%").find(c) != std::string_view::npos;
        if (!name_char) return false;
    }
    return true;
}

}  // namespace

std::string joined(std::vector<Word> words) {
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.box.y + a.box.height / 2 < b.box.y + b.box.height / 2; });
    std::vector<std::vector<Word>> lines;
    int line_middle = 0, line_height = 0;
    for (Word& w : words) {
        const int middle = w.box.y + w.box.height / 2;
        if (lines.empty() || middle > line_middle + line_height / 2) {
            lines.emplace_back();
            line_middle = middle;
            line_height = w.box.height;
        }
        line_height = std::max(line_height, w.box.height);
        lines.back().push_back(std::move(w));
    }
    std::string text;
    for (auto& line : lines) {
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.box.x < b.box.x; });
        if (!text.empty()) text += '\n';
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Word& w = line[i];
            if (i > 0) {
                const Word& before = line[i - 1];
                const bool next_read = before.source == w.source && before.index + 1 == w.index;
                const int gap = w.box.x - (before.box.x + before.box.width);
                if (next_read ? w.blank_before : gap * 6 > std::min(w.box.height, before.box.height)) text += ' ';
            }
            text += w.text;
        }
    }
    return text;
}

std::vector<cv::Rect> unsure_stretches(const std::vector<Word>& english, cv::Size image) {
    const cv::Rect whole(0, 0, image.width, image.height);
    std::vector<cv::Rect> unsure;
    bool open = false;
    for (const Word& w : english) {
        if (trusted(w)) {
            open = false;
        } else if (open && w.box.y < unsure.back().y + unsure.back().height &&
                   unsure.back().y < w.box.y + w.box.height) {
            unsure.back() |= w.box;
        } else {
            unsure.push_back(w.box);
            open = true;
        }
    }
    if (english.empty()) unsure.push_back(whole);
    for (cv::Rect& rest : unsure) {
        const int pad = std::clamp(rest.height / 3, 4, 16);
        rest = cv::Rect(rest.x - pad, rest.y - pad, rest.width + 2 * pad, rest.height + 2 * pad) & whole;
    }
    return unsure;
}

std::string merged(std::vector<Word> english, std::vector<Word> read) {
    std::vector<Word> own, other;
    split_by_script(read, own, other);

    std::vector<Word> words;
    std::vector<int> covered(english.size(), 0);
    for (Word& w : own) {
        float sum = 0;
        int n = 0;
        for (const Word& e : english)
            if (overlapping(w.box, e.box)) sum += e.confidence, ++n;
        if (n > 0 && w.confidence + 10 < sum / n) continue;
        for (std::size_t i = 0; i < english.size(); ++i) covered[i] += shared_width(w.box, english[i].box);
        words.push_back(std::move(w));
    }
    // An English word goes where the script's words take most of it; one
    // that reaches beyond them holds more than junk ("THICC" before 무기).
    std::vector<const Word*> kept;
    for (std::size_t i = 0; i < english.size(); ++i)
        if (2 * covered[i] <= english[i].box.width) kept.push_back(&english[i]);
    // Where English's reading went, or it saw nothing, the other words of the
    // language's data stand ("THICC" where English read the line as one word).
    for (Word& w : other) {
        bool seen = false;
        for (const Word* e : kept) seen = seen || shared_width(w.box, e->box) > 0;
        if (!seen) words.push_back(std::move(w));
    }
    for (const Word* e : kept) words.push_back(*e);
    return joined(std::move(words));
}

}  // namespace script_merge
