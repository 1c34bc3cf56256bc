#include "release_script.h"

#include "errors.h"
#include "script_splitter.h"
#include "sql_text.h"
#include "update.h"

namespace xqv {

namespace {

bool Blank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// True when every byte from 0x80 up belongs to a well-formed UTF-8 sequence and there is at
// least one such sequence. Russian Windows-1251 text practically never reads so: its lower-case
// letters are UTF-8 lead bytes that would need continuation bytes after them.
bool ReadsAsUtf8(std::string_view text) {
    bool multiByte = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        multiByte = multiByte || length > 1;
        i += length;
    }
    return multiByte;
}

bool NotWindows1251(std::string_view script) {
    // 0x98 is the one byte the code page leaves undefined.
    if (script.find('\0') != std::string_view::npos ||
        script.find('\x98') != std::string_view::npos)
        return true;
    return script.substr(0, 3) == "\xEF\xBB\xBF" || ReadsAsUtf8(script);
}

size_t LineOf(std::string_view script, const char* at) {
    size_t line = 1;
    for (const char* c = script.data(); c < at; ++c)
        line += *c == '\n';
    return line;
}

// How comments are taken out of a text before its words are read.
enum class Comments {
    AsTheServerReads, // outside literals only; a literal's words are kept
    Anywhere,         // also inside literals: the comments of a dynamic statement's text
    Kept,             // none: a comment's words count too
};

// The words of text in upper case, one blank before and after each: everything else (quotes,
// comment marks, punctuation, line breaks) separates words.
std::string UpperWords(std::string_view text, Comments comments) {
    std::string words = " ";
    const auto separate = [&] {
        if (words.back() != ' ') words += ' ';
    };
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (comments == Comments::AsTheServerReads && (c == '\'' || c == '"')) {
            const size_t end = script::SkipQuoted(text, at);
            separate();
            words += UpperWords(text.substr(at + 1, end - at - 1), Comments::Kept).substr(1);
            at = end;
            continue;
        }
        if (comments != Comments::Kept) {
            const size_t past = script::SkipComment(text, at);
            if (past != at) {
                separate();
                at = past;
                continue;
            }
        }
        ++at;
        if (script::IsWordChar(c))
            words += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        else
            separate();
    }
    separate();
    return words;
}

bool Has(const std::string& words, const char* phrase) {
    return words.find(phrase) != std::string::npos;
}

struct Pattern {
    const char* phrase;
    const char* reach;
};

// Words that reach outside wherever they stand, in a literal too.
const Pattern kAnywhere[] = {
    {" ON EXTERNAL ", "обращается к другой базе данных (EXECUTE STATEMENT ... ON EXTERNAL)"},
    {" EXTERNAL NAME ", "вызывает внешний код (EXTERNAL NAME)"},
    {" EXTERNAL FILE ", "работает с внешней таблицей (файл вне базы данных)"},
    {" CREATE SHADOW ", "создает теневую копию базы данных (файл вне базы данных)"},
    {" CREATE DATABASE ", "создает другую базу данных"},
};

} // namespace

std::string OutsideReach(std::string_view statement) {
    // The statement as the server reads it, from its first word.
    const std::string code = UpperWords(statement, Comments::AsTheServerReads);
    const auto starts = [&](const char* phrase) { return code.rfind(phrase, 0) == 0; };
    if (starts(" CONNECT ")) return "подключается к другой базе данных";
    if (starts(" CREATE DATABASE ") || starts(" CREATE SCHEMA "))
        return "создает другую базу данных";
    if (starts(" CREATE SHADOW "))
        return "создает теневую копию базы данных (файл вне базы данных)";
    if (starts(" ALTER DATABASE ") && Has(code, " ADD FILE "))
        return "добавляет к базе данных файл (файл вне базы данных)";
    for (const std::string create :
         {" CREATE TABLE ", " RECREATE TABLE ", " CREATE OR ALTER TABLE "}) {
        // The table's name, then EXTERNAL: the table's rows live in a file.
        const size_t name = code.find(' ', create.size());
        if (starts(create.c_str()) && name != std::string::npos &&
            code.compare(name, 10, " EXTERNAL ") == 0)
            return "создает внешнюю таблицу (файл вне базы данных)";
    }
    // Anywhere, read three ways: as the server reads it, with the comment marks inside literals
    // honoured too, and with no comment taken out.
    for (const std::string& words :
         {code, UpperWords(statement, Comments::Anywhere), UpperWords(statement, Comments::Kept)})
        for (const Pattern& pattern : kAnywhere)
            if (Has(words, pattern.phrase)) return pattern.reach;
    return "";
}

OutsideStatement FirstOutsideStatement(std::string_view script) {
    script::StatementSplitter splitter(script);
    script::Statement statement;
    while (splitter.Next(statement)) {
        const std::string reach = OutsideReach(statement.text);
        if (!reach.empty()) return {std::string(statement.text), reach};
    }
    return {};
}

std::string ReleaseScriptFault(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && Blank(text[first]))
        ++first;
    if (first == text.size()) return "пустой";
    if (NotWindows1251(text)) return "записан не в кодировке Windows-1251";

    script::StatementSplitter splitter(text);
    script::Statement statement, last;
    bool any = false;
    while (splitter.Next(statement)) {
        last = statement;
        any = true;
    }
    if (!any) return "не содержит ни одного оператора";
    if (!last.terminated || last.openComment)
        return "обрывается посреди оператора, начатого в строке " +
               std::to_string(LineOf(text, last.text.data()));
    return "";
}

void CheckReleaseScript() {
    const std::string fault = ReleaseScriptFault(LoadResourceBytes("script", "TEXT"));
    if (!fault.empty())
        throw Error("Скрипт обновления базы данных, встроенный в программу обновления, " + fault +
                    ". Обновление не начато, ничего не изменено.");
}

} // namespace xqv
