// The bounded text of the log view: what goes out past the bound, what stays, and the line that
// says where the rest went.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "log_view_text.h"

namespace {

const char* const kHeader = "--- STATEMENT ---";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

// What a control showing the text holds after the drop is cut out of it as the view cuts it:
// the ranges, then the note.
std::string CutAsTheViewDoes(xqv::LogViewText& text, const std::string& where) {
    std::string control = text.Text();
    const std::string noteBefore = text.Note();
    for (const xqv::LogViewText::Range& range : text.OldestRanges())
        control.erase(range.from, range.to - range.from);
    text.DropOldest(where);
    if (noteBefore.empty())
        control.insert(0, text.Note() + "\r\n");
    else
        control.replace(0, noteBefore.size(), text.Note());
    return control;
}

std::string Line(int number) {
    return "INSERT INTO T VALUES (" + std::to_string(number) + ");";
}

TEST(LogViewText, BelowTheBoundKeepsEveryLineInOrder) {
    xqv::LogViewText text(1000, kHeader);
    text.Add("");
    text.Add("первая");
    text.Add("вторая\r\nстрока");
    EXPECT_FALSE(text.OverLimit());
    EXPECT_EQ(text.Text(), "\r\nпервая\r\nвторая\r\nстрока");
    EXPECT_EQ(text.Oldest(), "");
}

// Past the bound the oldest lines go out until half of it is left, the newest stay; the text
// then begins with where they went, and the failure block in the middle of them stays, whole.
TEST(LogViewText, PastTheBoundTheOldestGoOutAndFailureBlocksStay) {
    xqv::LogViewText text(2000, kHeader);
    int number = 0;
    while (number < 20)
        text.Add(Line(++number));
    for (const char* line :
         {kHeader, "CREATE TABLE X (A INTEGER);", "--- ERROR ---", "Table X already exists"})
        text.Add(line);
    while (!text.OverLimit())
        text.Add(Line(++number));
    const std::string oldest = text.Oldest();
    EXPECT_EQ(oldest.rfind(Line(1) + "\r\n" + Line(2) + "\r\n", 0), 0u);
    EXPECT_EQ(oldest.find("Table X"), std::string::npos);
    EXPECT_EQ(oldest.find(kHeader), std::string::npos);

    const std::string control = CutAsTheViewDoes(text, "C:\\Logs\\x_view.log");
    EXPECT_EQ(control, text.Text());
    EXPECT_EQ(text.TextSize(), control.size());
    EXPECT_FALSE(text.OverLimit());
    EXPECT_LE(text.Size(), 1000u);
    const std::string shown = text.Text();
    EXPECT_EQ(shown.rfind("... " + std::to_string(text.LinesOut()) +
                              " более ранних строк лога убраны из окна",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("сохранены в файле C:\\Logs\\x_view.log\r\n" + std::string(kHeader) +
                         "\r\nCREATE TABLE X (A INTEGER);\r\n--- ERROR ---\r\nTable X already "
                         "exists\r\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.substr(shown.size() - Line(number).size()), Line(number));
    // What went out and what stayed (after the note) are every line once, in order.
    std::vector<std::string> all = Lines(oldest);
    const std::vector<std::string> stayed = Lines(shown);
    all.insert(all.end(), stayed.begin() + 1, stayed.end());
    std::vector<std::string> added;
    for (int i = 1; i <= number; ++i)
        added.push_back(Line(i));
    std::vector<std::string> withoutBlock;
    for (const std::string& line : all)
        if (line.rfind("INSERT", 0) == 0) withoutBlock.push_back(line);
    EXPECT_EQ(withoutBlock, added);
    EXPECT_EQ(all.size(), added.size() + 4);

    // A second drop: the note's count changes, the control still matches.
    const std::size_t outBefore = text.LinesOut();
    while (!text.OverLimit())
        text.Add(Line(++number));
    const std::string again = CutAsTheViewDoes(text, "C:\\Logs\\x_view.log");
    EXPECT_EQ(again, text.Text());
    EXPECT_GT(text.LinesOut(), outBefore);
    EXPECT_EQ(text.TextSize(), text.Text().size());
}

// A text of nothing but failure blocks cannot shrink; it is never cut, and the newest line stays
// even when it alone is past the bound.
TEST(LogViewText, FailureBlocksAndTheNewestLineNeverGoOut) {
    xqv::LogViewText text(100, kHeader);
    for (int i = 0; i < 5; ++i)
        for (const char* line : {kHeader, "UPDATE T SET A = 1;", "--- ERROR ---", "lock conflict"})
            text.Add(line);
    ASSERT_TRUE(text.OverLimit());
    EXPECT_EQ(text.Oldest(), "");
    const std::string before = text.Text();
    text.DropOldest("elsewhere");
    EXPECT_EQ(text.LinesOut(), 0u);
    EXPECT_EQ(text.Text(), before);

    xqv::LogViewText single(10, kHeader);
    single.Add(std::string(50, 'x'));
    EXPECT_EQ(single.Oldest(), "");
}

} // namespace
