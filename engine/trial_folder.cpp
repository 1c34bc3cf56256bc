#include "trial_folder.h"

#include <windows.h>
#include <vector>
#include "errors.h"
#include "run_window.h"
#include "system_routines.h"
#include "update.h"
#include "win_handle.h"

namespace xqv {

const char* const kTrialFolderPrefix = "Trial$";

namespace {

// The note in a trial's folder: it tells a person what the folder is, and tells the next trial
// that the folder is one of its own to remove.
const char* const kTrialNote = "Пробное обновление.txt";

void Log(const std::string& text) {
    SaveExceptionToLog(text);
    ProcessMessages();
}

} // namespace

std::string Megabytes(uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " МБ";
}

// A folder's listing may lag behind a file being written. Asking for the attributes only meets no
// sharing refusal; should the open fail all the same, the listed size stands in.
uint64_t CurrentBytes(const std::string& path) {
    Handle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (file.valid() && GetFileSizeEx(file.get(), &size))
        return static_cast<uint64_t>(size.QuadPart);
    uint64_t listed = 0;
    return GetListedFileBytes(path, listed) ? listed : 0;
}

uint64_t FolderBytes(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    uint64_t bytes = 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            bytes += FolderBytes(JoinPath(folder, name));
        else
            // The listing lags behind a file its writer holds open (the database, to its server).
            bytes += CurrentBytes(JoinPath(folder, name));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return bytes;
}

TrialFolder::TrialFolder(const std::string& location) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    path_ = JoinPath(location, kTrialFolderPrefix + TimeStampText(now));
    CreateFolder(path_);
    const std::string note = JoinPath(path_, kTrialNote);
    const std::string text =
        "Папка пробного обновления на копии базы данных. Рабочие программа и база данных "
        "здесь не хранятся. Если пробное обновление было прервано, папку можно удалить; "
        "следующее пробное обновление удалит ее само.\r\n";
    if (!WriteNewFile(note, text)) {
        Remove();
        throw Error("Невозможно создать файл " + note + "!");
    }
}

TrialFolder::~TrialFolder() {
    try {
        if (!removed_) Remove();
    } catch (...) {
        // A log that fails here has failed the trial already.
    }
}

// The server may need a moment to let go of the scratch database after its last detach.
bool TrialFolder::Remove() {
    removed_ = true;
    std::string failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) Sleep(1000);
        try {
            DeleteFolder(path_);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!FolderExists(path_)) {
            Log("Папка пробного обновления \"" + path_ + "\" удалена.");
            return true;
        }
    }
    Log("Не удалось удалить папку пробного обновления \"" + path_ + "\"" +
        (failure.empty() ? "" : ": " + failure) +
        ". Удалите ее вручную; следующее пробное обновление удалит ее само.");
    return false;
}

void RemoveAbandonedTrials(const std::string& location) {
    const std::string pattern = JoinPath(location, std::string(kTrialFolderPrefix) + "*");
    std::vector<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            folders.push_back(JoinPath(location, found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& folder : folders) {
        if (!FileExists(JoinPath(folder, kTrialNote)) && FolderBytes(folder) > 0) {
            Log("Папка \"" + folder + "\" названа как папка пробного обновления, но его отметки " +
                "в ней нет: она не удаляется.");
            continue;
        }
        try {
            DeleteFolder(folder);
        } catch (const std::exception&) {
            // Told below.
        }
        if (FolderExists(folder))
            Log("Не удалось удалить папку прерванного пробного обновления \"" + folder + "\".");
        else
            Log("Удалена папка прерванного пробного обновления \"" + folder + "\".");
    }
}

} // namespace xqv
