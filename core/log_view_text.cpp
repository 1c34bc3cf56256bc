#include "log_view_text.h"

namespace xqv {

LogViewText::LogViewText(std::size_t limit, std::string failureHeader)
    : limit_(limit), failureHeader_(std::move(failureHeader)) {}

void LogViewText::Add(const std::string& line) {
    if (line == failureHeader_) failureLinesToCome_ = 4;
    const bool failure = failureLinesToCome_ > 0;
    if (failure) --failureLinesToCome_;
    lines_.push_back({line, failure});
    size_ += line.size() + 2;
}

std::size_t LogViewText::OldestCount() const {
    std::size_t count = 0, freed = 0;
    // Failure lines are passed over, not taken: they stay, ahead of the newer lines.
    for (const Line& line : lines_) {
        if (size_ - freed <= limit_ / 2) break;
        ++count;
        if (!line.failure) freed += line.text.size() + 2;
    }
    // The newest line always stays.
    return count < lines_.size() ? count : lines_.size() - 1;
}

std::string LogViewText::Oldest() const {
    std::string text;
    const std::size_t count = OldestCount();
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (lines_[i].failure) continue;
        if (!first) text += "\r\n";
        text += lines_[i].text;
        first = false;
    }
    return text;
}

std::vector<LogViewText::Range> LogViewText::OldestRanges() const {
    std::vector<Range> ranges;
    const std::size_t count = OldestCount();
    const std::string note = Note();
    std::size_t at = note.empty() ? 0 : note.size() + 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t next = at + lines_[i].text.size() + 2;
        if (!lines_[i].failure) {
            if (!ranges.empty() && ranges.back().to == at)
                ranges.back().to = next;
            else
                ranges.push_back({at, next});
        }
        at = next;
    }
    return {ranges.rbegin(), ranges.rend()};
}

void LogViewText::DropOldest(const std::string& where) {
    const std::size_t count = OldestCount();
    std::deque<Line> kept;
    for (std::size_t i = 0; i < count; ++i) {
        if (lines_[i].failure) {
            kept.push_back(lines_[i]);
            continue;
        }
        size_ -= lines_[i].text.size() + 2;
        ++linesOut_;
    }
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
    lines_.insert(lines_.begin(), kept.begin(), kept.end());
    where_ = where;
}

std::string LogViewText::Note() const {
    if (linesOut_ == 0) return "";
    return "... " + std::to_string(linesOut_) +
           " более ранних строк лога убраны из окна, чтобы оно не замедляло обновление; они "
           "сохранены в файле " +
           where_;
}

std::string LogViewText::Text() const {
    std::string text = Note();
    const bool noted = !text.empty();
    text.reserve(TextSize());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0 || noted) text += "\r\n";
        text += lines_[i].text;
    }
    return text;
}

std::size_t LogViewText::TextSize() const {
    const std::size_t note = Note().size();
    const std::size_t lines = lines_.empty() ? 0 : size_ - 2;
    if (note == 0) return lines;
    return lines_.empty() ? note : note + 2 + lines;
}

} // namespace xqv
