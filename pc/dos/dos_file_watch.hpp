// Word that a file has arrived, so that a program that looks for a file on
// a timer can look at once. The file's directory is watched (inotify) for a
// file of that name (in any case) closed after writing or moved in. Where
// the host cannot watch the directory, or its file system does not tell of
// changes made elsewhere (a network file system), the word never comes:
// the program's own timed look stays the one it relies on.
#pragma once

#include <string_view>

namespace pc {

// Watches for the file named (a DOS name); a name watched already keeps its
// watch and its word. False when the directory cannot be watched.
bool WatchForFile(std::string_view dosName);
// The file has arrived since the watch began or the word was last cleared.
bool FileArrived();
void ClearFileArrived();
// Ends the watch (and the test machine's reset ends it too).
void StopFileWatch();

}  // namespace pc
