// The marker of an unfinished run: a file in the run's temporary folder, written before the run
// changes the installation, that says what the run has left to undo. While it names a folder as
// not restored, the backup beside it is the only good copy of that folder. The marker is text a
// person can read; the next run, the readiness check and the trial read it too.
#pragma once

#include <string>

namespace xqv {

// The marker's file name in the run's temporary folder.
extern const char* const kUnfinishedMarkerName;

// What happened to one folder of the installation ("Program", "DB_Data") in the run.
enum class FolderState {
    Untouched, // the run did not change it (or the part is not installed)
    Changing,  // the run may have changed it, and it has not been restored from the backup
    Restored,  // the rollback put it back from the backup
};

struct RunMarker {
    std::string backupDir;
    FolderState program = FolderState::Untouched;
    FolderState database = FolderState::Untouched;
    // When the database was brought back online after the run changed it ("dd.mm.yyyy hh:nn:ss"),
    // by the run itself or by the service menu; empty while it has not been.
    std::string databaseOnlineSince;
    // The update went through; only the marker could not be removed.
    bool finished = false;

    // Something is left to undo: a folder that may have changed and was not restored.
    bool LeftToUndo() const {
        return !finished && (program == FolderState::Changing || database == FolderState::Changing);
    }
};

// The marker's path in a temporary folder.
std::string MarkerPath(const std::string& tempDir);
// The note beside a marker that could not be removed nor rewritten after a finished run.
std::string FinishedNotePath(const std::string& tempDir);

// The marker's text, and the marker read back from it. A marker of an earlier version of the
// program holds no states: each folder whose backup exists in backupDir then counts as changing.
std::string MarkerText(const RunMarker& marker);
RunMarker ParseMarker(const std::string& text, const std::string& backupDir);

// Writes the marker into tempDir (replacing one there); false when it could not be written.
bool WriteMarker(const std::string& tempDir, const RunMarker& marker);
// Reads the marker of tempDir: false when there is none. A finished note beside it makes it
// finished whatever it says.
bool ReadMarker(const std::string& tempDir, RunMarker& marker);

// Removes the marker of tempDir (and a finished note beside it), trying again for a few seconds
// while something (a virus scanner) holds it. True when neither is there afterwards.
bool RemoveMarker(const std::string& tempDir);

// The local time as the marker records it: "dd.mm.yyyy hh:nn:ss".
std::string MarkerTimeNow();

// The first temporary folder ("Tmp$...") of the installation at location whose marker says
// something is left to undo; empty when there is none. Markers of runs that finished (their
// removal failed) get a log line each and, when removeFinished, are removed on the way.
std::string UnfinishedRunFolder(const std::string& location, RunMarker& marker,
                                bool removeFinished);

// The database of the installation at location was brought online by hand (the service menu):
// a marker that says its folder was not restored records the time, so that the next run warns
// that restoring it would lose what users enter from now on. Best effort: raises nothing.
void NoteDatabaseOnline(const std::string& location);

} // namespace xqv
