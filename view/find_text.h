// CFindText: the find-in-page search over the laid-out elements of a view, one element's text at
// a time, and the plain text of the laid-out document. Free of the GUI: the question whether to
// wrap around is asked through a callback, so tests answer it themselves.
#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "view/element_pool.h"
#include "view/qor_rect.h"

class CFindText {
public:
    struct Options {
        bool down = true;
        bool matchCase = false;
        bool wholeWord = false;
    };
    // Asked with the question text (Windows-1252) when the search has reached the end (or the
    // start); true continues from the other end.
    using WrapPrompt = std::function<bool(const std::string& question)>;

    // The question never holds more than this many characters.
    static constexpr std::size_t kMaxQuestion = 255;
    // With this many laid-out elements or fewer there is no page to search.
    static constexpr int kMinElements = 3;

    // One search step. searchNode is the view's search node: where the search goes on (null:
    // after the first element reaching down to scrollTop, the top of the window). Only the
    // elements below the laid-out count take part. With geometry given, the lock is held while
    // elements are read and released while the question is asked. Returns 1 on a match (found,
    // when given, receives its rectangle; the next step continues after it), else 0.
    //
    // The element taken last before the end (the start, searching up) is not compared: a word
    // that only the document's last element holds is not found. A whole-word search compares
    // without regard to case even when case is to match.
    static int Find(const CElementPool& pool, std::mutex* geometry, POSITION& searchNode,
                    const std::string& text, const Options& options, int scrollTop,
                    const WrapPrompt& prompt, QorRect* found);

    // The wrap question: the search text in double quotes and the German question; the search
    // text is shortened when the whole would exceed kMaxQuestion.
    static std::string WrapQuestion(const std::string& text, bool down);

    // Lower case as the system's CharLower makes it on Windows-1252.
    static char ToLower(char c);
    static void MakeLower(std::string& text);

    // The texts of the laid-out elements in order, a new line where a paragraph or a line break
    // begins an element.
    static std::string LaidOutText(const CElementPool& pool);

private:
    static std::vector<POSITION> LaidOutNodes(const CElementPool& pool);
};
