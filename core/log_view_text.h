// What the log view holds: the lines in the order the run adds them, within a bound. A large
// release script adds one line per statement; kept without end, they would make the view ever
// slower and the process ever larger. Past the bound the oldest lines go out (the window keeps
// them in a file beside the log) and the view begins with a line that says how many went where.
// A failure block (a line equal to the failure header and the three lines after it: the
// statement, the error header, the error) never goes out.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace xqv {

class LogViewText {
public:
    // limit: the lines' size in bytes past which the oldest go out; failureHeader: the first
    // line of a failure block.
    LogViewText(std::size_t limit, std::string failureHeader);

    void Add(const std::string& line);
    // No line has been added yet.
    bool Empty() const { return lines_.empty() && linesOut_ == 0; }
    // The lines have grown past the limit: the oldest should go out.
    bool OverLimit() const { return size_ > limit_; }

    // The oldest lines that may go out (failure blocks stay), enough to bring the lines down to
    // half the limit, joined by CR LF. Empty when none may go.
    std::string Oldest() const;
    // Where those lines stand in Text() as it is now: ranges [from, to), each a run of whole
    // lines with the line break after it, the last range first, so that a control showing Text()
    // can cut them out one after the other.
    struct Range {
        std::size_t from, to;
    };
    std::vector<Range> OldestRanges() const;
    // Removes exactly those lines and notes where they went; the line about it (Note) changes.
    void DropOldest(const std::string& where);

    // The line about the lines that went out; empty while none has.
    std::string Note() const;
    // The whole text: the note and a line break, if any line went out, then every line kept,
    // joined by CR LF.
    std::string Text() const;
    std::size_t TextSize() const;
    // The lines' bytes, each counted with a line break.
    std::size_t Size() const { return size_; }
    std::size_t LinesOut() const { return linesOut_; }

private:
    struct Line {
        std::string text;
        bool failure;
    };
    // How many of the oldest lines the next drop passes over (failure lines among them stay).
    std::size_t OldestCount() const;

    std::size_t limit_;
    std::string failureHeader_;
    std::deque<Line> lines_;
    std::size_t size_ = 0;
    int failureLinesToCome_ = 0; // lines still to come of a failure block
    std::size_t linesOut_ = 0;
    std::string where_;
};

} // namespace xqv
