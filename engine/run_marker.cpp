/*
 * Records in a text file inside an update run's temporary folder what the run has changed, so that
 * a later start can tell whether a backup must still be put back. MarkerText writes a first line
 * and one line per folder state, then optionally the time the database went multi-user and a
 * finished line. ParseMarker reads those lines back, starting each folder from whether the backup
 * holds it. ReadMarker adds a separate finished note to the parsed marker. UnfinishedRunFolder and
 * NoteDatabaseOnline scan the installation's Tmp$ folders for markers.
 */
#include "run_marker.h"

#include <windows.h>
#include <cstdio>
#include <vector>
#include "run_window.h"
#include "system_routines.h"
#include "update.h"
#include "win_handle.h"

namespace xqv {

const char* const kUnfinishedMarkerName = "Обновление не завершено.txt";

namespace {

const char* const kFinishedNoteName = "Обновление завершено.txt";

// clang-format off
const char* const kUnfinishedLine = "Обновление программы, начатое в этой папке, не завершено. Резервная копия программы находится в папке ";
const char* const kFinishedLine = "Обновление программы, начатое в этой папке, завершено: новая версия установлена, восстанавливать резервную копию не нужно. Этот файл не удалось удалить; удалите его вручную.";
// MarkerText writes these keys and state texts, and ParseMarker and StateOf match them exactly, so
// changing any of them changes what existing markers parse to.
const char* const kProgramKey = "Папка \"Program\": ";
const char* const kDatabaseKey = "Папка \"DB_Data\": ";
const char* const kOnlineKey = "База данных переведена в многопользовательский режим: ";
const char* const kFinishedKey = "Обновление завершено: ";
const char* const kFinishedValue = "новая версия установлена";
const char* const kUntouchedText = "не изменялась";
const char* const kChangingText = "изменялась, из резервной копии не восстановлена";
const char* const kRestoredText = "восстановлена из резервной копии";
// clang-format on

const char* StateText(FolderState state) {
    // Changing falls through to the shared return, so any value outside the three cases is also
    // written as changing.
    switch (state) {
    case FolderState::Untouched:
        return kUntouchedText;
    case FolderState::Restored:
        return kRestoredText;
    case FolderState::Changing:
        break;
    }
    return kChangingText;
}

// A state the marker does not name plainly counts as changing: the backup is then kept for it.
FolderState StateOf(const std::string& text) {
    if (text == kUntouchedText) return FolderState::Untouched;
    if (text == kRestoredText) return FolderState::Restored;
    return FolderState::Changing;
}

// Reads at most a little over 64 KiB: the loop stops once 65536 bytes are held, so the last
// 4096-byte read can bring it to 69631. The flag read reports only whether the file opened; a
// failing ReadFile ends the loop and keeps what was read so far.
std::string ReadSmallFile(const std::string& path, bool& read) {
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string text;
    read = file.valid();
    char buffer[4096];
    DWORD got = 0;
    while (read && text.size() < 65536 &&
           ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// Splits on \n and drops every \r, so CRLF and LF text give the same lines: "a\r\nb" gives {"a",
// "b"}. Empty lines inside the text are kept, and so is a last line with no line break.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

// True only when the file is reported not found. Any other failure, a denied access for instance,
// counts as still present, so callers treat such a marker as there.
bool Gone(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

} // namespace

std::string MarkerPath(const std::string& tempDir) {
    return JoinPath(tempDir, kUnfinishedMarkerName);
}

std::string FinishedNotePath(const std::string& tempDir) {
    return JoinPath(tempDir, kFinishedNoteName);
}

// The finished form drops the backup folder from its first line. Every line ends with CRLF, and
// the online line appears only when a time is set.
std::string MarkerText(const RunMarker& marker) {
    std::string text =
        marker.finished ? std::string(kFinishedLine) : kUnfinishedLine + marker.backupDir + ".";
    text += "\r\n" + std::string(kProgramKey) + StateText(marker.program);
    text += "\r\n" + std::string(kDatabaseKey) + StateText(marker.database);
    if (!marker.databaseOnlineSince.empty())
        text += "\r\n" + std::string(kOnlineKey) + marker.databaseOnlineSince;
    if (marker.finished) text += "\r\n" + std::string(kFinishedKey) + kFinishedValue;
    return text + "\r\n";
}

RunMarker ParseMarker(const std::string& text, const std::string& backupDir) {
    RunMarker marker;
    // The backup folder comes from the caller, never from the file's text.
    marker.backupDir = backupDir;
    // What an earlier version's marker (one line, no states) leaves to undo: what it backed up.
    marker.program = FolderExists(JoinPath(backupDir, "Program")) ? FolderState::Changing
                                                                  : FolderState::Untouched;
    marker.database = FolderExists(JoinPath(backupDir, "DB_Data")) ? FolderState::Changing
                                                                   : FolderState::Untouched;
    // A later line overrides an earlier one for the same key, and unknown lines are ignored. The
    // finished line counts only when it matches key and value exactly.
    for (const std::string& line : Lines(text)) {
        if (StartsWith(line, kProgramKey))
            marker.program = StateOf(line.substr(std::string(kProgramKey).size()));
        else if (StartsWith(line, kDatabaseKey))
            marker.database = StateOf(line.substr(std::string(kDatabaseKey).size()));
        else if (StartsWith(line, kOnlineKey))
            marker.databaseOnlineSince = line.substr(std::string(kOnlineKey).size());
        else if (line == std::string(kFinishedKey) + kFinishedValue)
            marker.finished = true;
    }
    return marker;
}

bool WriteMarker(const std::string& tempDir, const RunMarker& marker) {
    return WriteNewFile(MarkerPath(tempDir), MarkerText(marker));
}

bool ReadMarker(const std::string& tempDir, RunMarker& marker) {
    bool read = false;
    const std::string text = ReadSmallFile(MarkerPath(tempDir), read);
    // A marker held so that it cannot even be read still says the run did not finish, unless
    // the run left its finished note.
    if (!read && Gone(MarkerPath(tempDir))) return false;
    // The backup is taken as the Old folder inside tempDir, whatever the marker's first line
    // names.
    marker = ParseMarker(text, JoinPath(tempDir, "Old"));
    // The finished note makes the run finished even when the marker itself says otherwise.
    if (FileExists(FinishedNotePath(tempDir))) marker.finished = true;
    return true;
}

bool RemoveMarker(const std::string& tempDir) {
    // Up to ten passes, with a 300 ms wait before each after the first, so about 2.7 s of waiting
    // in all. Each pass deletes whichever of the two files remains. The result is true only when
    // both are gone.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) Sleep(300);
        for (const std::string& path : {MarkerPath(tempDir), FinishedNotePath(tempDir)})
            if (!Gone(path)) DeleteFileA(path.c_str());
        if (Gone(MarkerPath(tempDir)) && Gone(FinishedNotePath(tempDir))) return true;
    }
    return false;
}

std::string MarkerTimeNow() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    char text[32];
    // Day, month and four-digit year, then the time in 24-hour form, each part zero-padded, as in
    // "DD.MM.YYYY hh:mm:ss".
    std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", now.wDay, now.wMonth,
                  now.wYear, now.wHour, now.wMinute, now.wSecond);
    return text;
}

namespace {

// The temporary folders of the installation, by name.
std::vector<std::string> TempFolders(const std::string& location) {
    std::vector<std::string> folders;
    WIN32_FIND_DATAA found;
    // Matches entries whose names begin with Tmp$ and keeps only folders, in the order the search
    // returns them.
    HANDLE search = FindFirstFileA(JoinPath(location, "Tmp$*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return folders;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.push_back(JoinPath(location, found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return folders;
}

} // namespace

std::string UnfinishedRunFolder(const std::string& location, RunMarker& marker,
                                bool removeFinished) {
    // Stops at the first folder whose marker has something left to undo, so markers in later
    // folders are neither logged nor removed. A marker that is present but unreadable still
    // parses, with its states taken from what the backup holds.
    for (const std::string& tempDir : TempFolders(location)) {
        RunMarker found;
        if (!ReadMarker(tempDir, found)) continue;
        if (found.LeftToUndo()) {
            marker = found;
            return tempDir;
        }
        // A run that finished, or put everything back, but could not remove its marker.
        if (!removeFinished)
            SaveExceptionToLog("Остался файл-отметка завершенного обновления \"" +
                               MarkerPath(tempDir) +
                               "\": восстанавливать ничего не нужно, следующее обновление "
                               "удалит его само.");
        else if (RemoveMarker(tempDir))
            SaveExceptionToLog("Удален файл-отметка завершенного обновления \"" +
                               MarkerPath(tempDir) + "\": восстанавливать ничего не нужно.");
        else
            SaveExceptionToLog("Файл-отметку завершенного обновления \"" + MarkerPath(tempDir) +
                               "\" удалить не удалось; восстанавливать ничего не нужно, "
                               "удалите его вручную.");
    }
    return "";
}

void NoteDatabaseOnline(const std::string& location) {
    for (const std::string& tempDir : TempFolders(location)) {
        RunMarker marker;
        // Skips runs that are finished, whose database was left untouched or restored, or that
        // already hold a time, so the first recorded time is kept.
        if (!ReadMarker(tempDir, marker) || marker.database != FolderState::Changing ||
            marker.finished || !marker.databaseOnlineSince.empty())
            continue;
        marker.databaseOnlineSince = MarkerTimeNow();
        WriteMarker(tempDir, marker);
    }
}

} // namespace xqv
