// The folder a trial update works in, inside the installation beside "Program" and "DB_Data",
// and the sizes of what a trial copies.
#pragma once

#include <cstdint>
#include <string>

namespace xqv {

// A trial's folder name begins with this; the run's own temporary folders ("Tmp$...") never do.
extern const char* const kTrialFolderPrefix;

// "N МБ", rounded up.
std::string Megabytes(uint64_t bytes);
// The file's size as it is now, also while its writer (the server) holds it open; 0 when there
// is no such file.
uint64_t CurrentBytes(const std::string& path);
// The files of a tree, as the run's backup copies them (links are not followed), each at its
// current size.
uint64_t FolderBytes(const std::string& folder);

// A new trial folder in the installation at location, named with the time, holding a note that
// says what it is; removed when the object goes, whatever way the trial ends.
class TrialFolder {
public:
    explicit TrialFolder(const std::string& location);
    ~TrialFolder();
    TrialFolder(const TrialFolder&) = delete;
    TrialFolder& operator=(const TrialFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Removes the folder now and logs whether it is gone.
    bool Remove();

private:
    std::string path_;
    bool removed_ = false;
};

// Removes the folders that trials ended half-way (the process killed, the machine switched off)
// left in the installation at location: a folder with the trial's note, or an empty one (killed
// before the note was written). Anything else that happens to bear the name is left alone. Each
// folder gets a log line.
void RemoveAbandonedTrials(const std::string& location);

} // namespace xqv
